// Writes a synthetic corpus of Turkish legal texts (petitions, decisions, contracts,
// e-mails) as JSON lines: {"kind", "text", "spans": [{"type", "start", "end"}]}, with
// offsets in Unicode code points. Names, streets and cities come from faker's Turkish
// locale, not from the engine's own lists, so the score is not a replay of the lexicon.
// Usage: node generate_corpus.mjs <documents> <seed> > corpus.jsonl
import { fakerTR as faker } from '@faker-js/faker';

const documents = Number(process.argv[2] ?? 300);
faker.seed(Number(process.argv[3] ?? 20261215));

const pick = (list) => faker.helpers.arrayElement(list);
const chance = (p) => faker.number.float({ min: 0, max: 1 }) < p;
const digits = (n) => Array.from({ length: n }, () => faker.number.int(9)).join('');
const trUpper = (s) => s.replace(/i/g, 'İ').replace(/ı/g, 'I').toUpperCase();

// A document under construction: literal text and labelled values.
class Doc {
  constructor(kind) { this.kind = kind; this.text = ''; this.length = 0; this.spans = []; }
  t(s) { this.text += s; this.length += [...s].length; return this; }
  v(type, s) {
    const start = this.length;
    this.t(s);
    this.spans.push({ type, start, end: this.length });
    return this;
  }
}

// ---- valid identifiers -------------------------------------------------------------------
function tckn() {
  const d = [faker.number.int({ min: 1, max: 9 }), ...Array.from({ length: 8 }, () => faker.number.int(9))];
  const d10 = (((d[0] + d[2] + d[4] + d[6] + d[8]) * 7 - (d[1] + d[3] + d[5] + d[7])) % 10 + 10) % 10;
  const d11 = (d.reduce((a, b) => a + b, 0) + d10) % 10;
  return [...d, d10, d11].join('');
}
function invalidTckn() {
  const good = tckn();
  return good.slice(0, 10) + ((Number(good[10]) + 1 + faker.number.int(7)) % 10);
}
function vkn() {
  const d = Array.from({ length: 9 }, () => faker.number.int(9));
  let sum = 0;
  for (let i = 0; i < 9; i++) {
    const tmp = (d[i] + 9 - i) % 10;
    let p = (tmp * 2 ** (9 - i)) % 9;
    if (tmp !== 0 && p === 0) p = 9;
    sum += p;
  }
  return d.join('') + ((10 - (sum % 10)) % 10);
}
function mod97(s) {
  let r = 0;
  for (const ch of s) {
    const v = /[A-Z]/.test(ch) ? String(ch.charCodeAt(0) - 55) : ch;
    for (const c of v) r = (r * 10 + Number(c)) % 97;
  }
  return r;
}
function iban(country = 'TR') {
  const bban = country === 'TR' ? digits(5) + '0' + digits(16) : digits(18);
  const check = 98 - mod97(bban + country + '00');
  const compact = country + String(check).padStart(2, '0') + bban;
  return chance(0.6) ? compact.replace(/(.{4})/g, '$1 ').trim() : compact;
}
function luhnComplete(prefix, length) {
  let body = prefix + digits(length - prefix.length - 1);
  for (let c = 0; c < 10; c++) {
    const n = body + c;
    let sum = 0;
    [...n].reverse().forEach((ch, i) => {
      let v = Number(ch);
      if (i % 2 === 1) { v *= 2; if (v > 9) v -= 9; }
      sum += v;
    });
    if (sum % 10 === 0) return n;
  }
  return body + '0';
}
function card() {
  const kind = pick(['visa', 'mc', 'troy', 'amex']);
  if (kind === 'amex') {
    const n = luhnComplete(pick(['34', '37']), 15);
    return chance(0.5) ? `${n.slice(0, 4)} ${n.slice(4, 10)} ${n.slice(10)}` : n;
  }
  const prefix = { visa: '4', mc: String(faker.number.int({ min: 51, max: 55 })), troy: '9792' }[kind];
  const n = luhnComplete(prefix, 16);
  const sep = pick([' ', '-', '']);
  return sep ? n.replace(/(.{4})/g, `$1${sep}`).slice(0, -1) : n;
}
function phone() {
  const mobile = chance(0.65);
  const area = mobile ? pick(['501', '505', '506', '507', '530', '532', '533', '535', '536', '538', '541', '542', '543', '544', '545', '546', '551', '552', '553', '554', '555', '559'])
    : pick(['212', '216', '312', '232', '224', '242', '322', '262', '352', '462']);
  const s = digits(7);
  const [a, b, c] = [s.slice(0, 3), s.slice(3, 5), s.slice(5)];
  return pick([
    `0${area} ${a} ${b} ${c}`, `0${area} ${a} ${b}${c}`, `+90 ${area} ${a} ${b} ${c}`, `+90 (${area}) ${a} ${b} ${c}`,
    `+90${area}${s}`, `0090 ${area} ${a} ${b} ${c}`, `(0${area}) ${a} ${b} ${c}`, `0 (${area}) ${a}-${b}-${c}`,
    `0${area}.${a}.${b}.${c}`, `0${area}-${a}-${b}-${c}`, `0${area}${s}`,
  ]);
}
function plate() {
  const province = String(faker.number.int({ min: 1, max: 81 })).padStart(2, '0');
  const letters = faker.helpers.arrayElement([1, 2, 2, 3]);
  const L = Array.from({ length: letters }, () => pick('ABCDEFGHJKLMNPRSTUVYZ'.split(''))).join('');
  const n = letters === 1 ? digits(4) : letters === 2 ? digits(pick([3, 4])) : digits(pick([2, 3]));
  return pick([`${province} ${L} ${n}`, `${province}${L}${n}`]);
}
const MONTHS = ['Ocak', 'Şubat', 'Mart', 'Nisan', 'Mayıs', 'Haziran', 'Temmuz', 'Ağustos', 'Eylül', 'Ekim', 'Kasım', 'Aralık'];
function birthDate() {
  const d = faker.date.between({ from: '1940-01-01', to: '2005-12-31' });
  const dd = String(d.getDate()).padStart(2, '0'), mm = String(d.getMonth() + 1).padStart(2, '0');
  return pick([`${dd}.${mm}.${d.getFullYear()}`, `${dd}/${mm}/${d.getFullYear()}`, `${d.getDate()} ${MONTHS[d.getMonth()]} ${d.getFullYear()}`]);
}
function anyDate() {
  const d = faker.date.between({ from: '2015-01-01', to: '2025-12-31' });
  return `${String(d.getDate()).padStart(2, '0')}.${String(d.getMonth() + 1).padStart(2, '0')}.${d.getFullYear()}`;
}
const caseNo = () => `${faker.number.int({ min: 2015, max: 2025 })}/${faker.number.int({ min: 1, max: 2999 })}`;
const amount = () => `${faker.number.int({ min: 1, max: 999 })}.${digits(3)},${digits(2)} TL`;

// ---- people and places ----------------------------------------------------------------------
function name({ upper = false } = {}) {
  const sex = pick(['female', 'male']);
  let n = faker.person.firstName(sex);
  if (chance(0.15)) n += ' ' + faker.person.firstName(sex);
  n += ' ' + faker.person.lastName();
  if (upper) return trUpper(n);
  if (chance(0.2)) { const parts = n.split(' '); parts[parts.length - 1] = trUpper(parts[parts.length - 1]); n = parts.join(' '); }
  return n;
}
const firstName = () => faker.person.firstName();
const DISTRICTS = ['Kadıköy', 'Çankaya', 'Bornova', 'Nilüfer', 'Seyhan', 'Konak', 'Üsküdar', 'Beşiktaş', 'Keçiören',
  'Karşıyaka', 'Osmangazi', 'Selçuklu', 'Muratpaşa', 'Tepebaşı', 'Merkez', 'Şahinbey', 'Atakum', 'Pamukkale', 'Yenimahalle', 'Bağcılar'];
function address() {
  const hood = pick([faker.person.lastName(), pick(['Cumhuriyet', 'Yenişehir', 'Fevzi Çakmak', 'Barbaros', '19 Mayıs', 'Zafer', 'Fatih'])]);
  const street = faker.location.street();
  const city = faker.location.city();
  const district = pick(DISTRICTS);
  const no = pick([`No: ${faker.number.int({ min: 1, max: 200 })}`, `No:${faker.number.int({ min: 1, max: 200 })}/${faker.number.int({ min: 1, max: 20 })}`]);
  const flat = pick(['', ` D: ${faker.number.int({ min: 1, max: 40 })}`, ` Daire: ${faker.number.int({ min: 1, max: 40 })}`, ` Kat: ${faker.number.int({ min: 1, max: 9 })} D: ${faker.number.int({ min: 1, max: 30 })}`]);
  const place = pick([`${district}/${trUpper(city)}`, `${district} / ${city}`, `${district}/${city}`, `${digits(5)} ${district}/${city}`]);
  return pick([
    `${hood} ${pick(['Mah.', 'Mahallesi', 'Mh.'])} ${street} ${no}${flat} ${place}`,
    `${street} ${no}${flat} ${place}`,
    `${faker.location.streetAddress(true)} ${place}`,
  ]);
}
const email = () => faker.internet.email();
const FIRMS = ['Anadolu Lojistik A.Ş.', 'Marmara İnşaat Ltd. Şti.', 'Ege Gıda San. ve Tic. A.Ş.', 'Karadeniz Enerji A.Ş.',
  'Doğu Tekstil Ltd. Şti.', 'Yıldız Otomotiv San. ve Tic. Ltd. Şti.', 'Başak Turizm A.Ş.'];
const COURTS = () => `${faker.location.city()} ${faker.number.int({ min: 1, max: 30 })}. ${pick(['Asliye Hukuk', 'İş', 'Asliye Ticaret', 'Sulh Hukuk', 'Ağır Ceza', 'Aile', 'Tüketici'])} Mahkemesi`;
const LAWS = ['6100 sayılı Hukuk Muhakemeleri Kanunu', '6098 sayılı Türk Borçlar Kanunu', '4721 sayılı Türk Medeni Kanunu',
  '5237 sayılı Türk Ceza Kanunu', '2004 sayılı İcra ve İflas Kanunu', '6698 sayılı Kişisel Verilerin Korunması Kanunu', '4857 sayılı İş Kanunu'];
const suffix = () => pick(["'a", "'e", "'ın", "'in", "'nın", "'ya", "'ye", '', '', '']);

// ---- documents --------------------------------------------------------------------------------
function petition() {
  const d = new Doc('petition');
  d.t(`${trUpper(COURTS())}'NE\n\n`);
  d.t(pick(['DAVACI', 'DAVACI ']) + '\t: ').v('KISI', name({ upper: chance(0.5) })).t(' (T.C. Kimlik No: ').v('TCKN', tckn()).t(')\n');
  d.t('ADRES\t: ').v('ADRES', address()).t('\n');
  d.t('VEKİLİ\t: Av. ').v('KISI', name()).t(', ').v('EPOSTA', email()).t(', Tel: ').v('TELEFON', phone()).t('\n');
  d.t('DAVALI\t: ').v('KISI', name({ upper: chance(0.5) })).t('\n');
  d.t('DAVALI\t: ').t(pick(FIRMS)).t(' (VKN: ').v('VKN', vkn()).t(', MERSİS No: ').v('MERSIS', digits(16)).t(')\n');
  d.t(`KONU\t: ${amount()} alacağın tahsili talebidir.\n\nAÇIKLAMALAR\t:\n`);
  d.t('1. Müvekkil ').v('KISI', name()).t(` ile davalı arasında ${anyDate()} tarihli sözleşme imzalanmıştır. `);
  d.t(`Sözleşme bedeli olan ${amount()} müvekkilin `).v('IBAN', iban()).t(' numaralı hesabına ödenmemiştir.\n');
  d.t('2. Tanık ');
  const witness = name();
  d.v('KISI', witness).t(suffix()).t(` beyanı ve ${pick(LAWS)} m. ${faker.number.int({ min: 1, max: 400 })} uyarınca davamız haklıdır. `);
  d.t(`Dosya ${caseNo()} Esas sayılı dosya ile birleştirilmelidir. Referans: ${invalidTckn()}.\n`);
  d.t('3. Davalıya ait ').v('PLAKA', plate()).t(' plakalı araç kazaya karışmıştır; sürücü ').v('KISI', name()).t(' olup doğum tarihi ').v('DOGUM_TARIHI', birthDate()).t('.\n');
  d.t(`HUKUKİ NEDENLER\t: HMK, TBK ve ilgili mevzuat. 444 ${digits(1)} ${digits(3)} numaralı çağrı merkezi kayıtları.\n`);
  d.t('SONUÇ VE İSTEM\t: Davanın kabulüne karar verilmesini saygılarımızla arz ederiz.\n\n');
  d.t('Davacı Vekili\nAv. ').v('KISI', name()).t('\n');
  return d;
}

function decision() {
  const d = new Doc('decision');
  d.t(`T.C.\n${trUpper(COURTS())}\n\nESAS NO\t: ${caseNo()}\nKARAR NO\t: ${caseNo()}\n\n`);
  d.t('HAKİM\t: ').v('KISI', name()).t(' ').t(String(faker.number.int({ min: 10000, max: 99999 }))).t('\n');
  d.t('KATİP\t: ').v('KISI', name()).t('\n\n');
  d.t('DAVACI\t: ').v('KISI', name({ upper: true })).t(' - ').v('TCKN', tckn()).t('\n');
  d.t('\t').v('ADRES', address()).t('\n');
  d.t('DAVALI\t: ').v('KISI', name({ upper: true })).t('\n\n');
  d.t(`Mahkememizde görülmekte olan davanın yapılan açık yargılaması sonunda; davacı `).v('KISI', name()).t(` vekilinin ${anyDate()} tarihli dilekçesi incelendi. `);
  d.t(`Yargıtay ${faker.number.int({ min: 1, max: 23 })}. Hukuk Dairesinin ${caseNo()} E., ${caseNo()} K. sayılı kararı ile Anayasa'nın 36. maddesi dikkate alınmıştır. `);
  d.t(`Davalının ${pick(['kredi kartı', 'banka kartı'])} `).v('KART', card()).t(' ile yaptığı ödemeler ').t(amount()).t(' tutarındadır.\n');
  d.t('Sanık ').v('KISI', name()).t(suffix()).t(', ').v('DOGUM_TARIHI', birthDate()).t(' doğumlu, ');
  d.t('pasaport numarası ').v('PASAPORT', pick(['U', 'P', 'S']) + digits(8)).t(' olarak tespit edilmiştir.\n');
  d.t('HÜKÜM: Gerekçesi yukarıda açıklandığı üzere davanın KABULÜNE, ').t(`${amount()} yargılama giderinin davalıdan tahsiline, `);
  d.t(`${LAWS[0]}'nun 341. maddesi gereğince kesin olmak üzere karar verildi. ${anyDate()}\n`);
  return d;
}

function contract() {
  const d = new Doc('contract');
  d.t('KİRA SÖZLEŞMESİ\n\nMadde 1 - Taraflar\nİşbu sözleşme, ');
  d.v('ADRES', address()).t(' adresinde mukim ').v('KISI', name()).t(' (Kiraya Veren, TCKN ').v('TCKN', tckn()).t(') ile ');
  d.t(pick(FIRMS)).t(' (Vergi No: ').v('VKN', vkn()).t(') arasında ').t(anyDate()).t(' tarihinde akdedilmiştir.\n');
  d.t('Madde 2 - Kira bedeli aylık ').t(amount()).t(' olup her ayın 5. gününe kadar ').v('IBAN', iban()).t(' IBAN numarasına yatırılacaktır.\n');
  d.t('Madde 3 - Kiracı yetkilisi ').v('KISI', firstName()).t(' Bey ile iletişim ').v('TELEFON', phone()).t(' numarasından sağlanır. ');
  d.t('Yabancı uyruklu ortağın hesabı ').v('IBAN', iban(pick(['DE', 'NL', 'GB']) === 'DE' ? 'DE' : 'DE')).t(' olup kendisi ').v('EPOSTA', email()).t(' adresinden yazışır.\n');
  d.t(`Madde 4 - İşbu sözleşme ${faker.number.int({ min: 2, max: 12 })} maddeden ibaret olup TBK m. 299 vd. hükümlerine tabidir. `);
  d.t(`Uyuşmazlıklarda ${faker.location.city()} Mahkemeleri ve İcra Daireleri yetkilidir.\n\n`);
  d.t('Kiraya Veren\t\t\tKiracı\n').v('KISI', name({ upper: true })).t('\t\t').t(pick(FIRMS)).t('\n');
  return d;
}

function mail() {
  const d = new Doc('email');
  const lawyer = name();
  d.t('Konu: ').t(`${caseNo()} Esas sayılı dosya hk.\n\n`);
  d.t('Merhaba ').v('KISI', firstName()).t(pick([' Hanım', ' Bey'])).t(',\n\n');
  d.t('Müvekkilimiz ').v('KISI', name()).t(suffix()).t(` ile ilgili ${anyDate()} tarihli duruşma ertelendi. `);
  d.t(`Masraf avansı olarak ${amount()} yatırılması gerekiyor. Kendisine `).v('TELEFON', phone()).t(' numarasından ulaşabilirsiniz; ');
  d.t('cep numarası değişmiş olabilir, yedek olarak ').v('EPOSTA', email()).t(' adresine de yazın.\n');
  d.t(`KVKK kapsamında ${pick(LAWS.slice(5))} m. 6 uyarınca özel nitelikli veriler paylaşılmamalıdır. `);
  d.t('Karşı taraf ').v('KISI', name()).t(' ise ').v('ADRES', address()).t(' adresinde oturuyor.\n');
  d.t(`Sipariş numarası ${digits(10)} olan evrak ${faker.number.int({ min: 2, max: 9 })} gün içinde gelecek.\n\n`);
  d.t('Saygılarımla,\nAv. ').v('KISI', lawyer).t('\n').v('TELEFON', phone()).t('\n');
  return d;
}

// Sentences that mix hard cases: names at the start of a sentence, in lists and after lower-case
// role words, and deliberate negatives (institutions, laws, dates, amounts, places, firms).
function remarks(d) {
  const sentences = [
    () => d.v('KISI', name()).t(`, ${anyDate()} tarihinde ${faker.location.city()} Adliyesine gelerek ifade vermiştir. `),
    () => d.t('Dosyada ').v('KISI', name()).t(', ').v('KISI', name()).t(' ve ').v('KISI', name()).t(' tanık olarak dinlenmiştir. '),
    () => d.t('davacı ').v('KISI', name()).t(suffix()).t(' ile davalı ').v('KISI', name()).t(' arasındaki uyuşmazlık sürmektedir. '),
    () => d.t(`Avrupa İnsan Hakları Mahkemesi ve Anayasa Mahkemesi içtihatları ile ${pick(LAWS)} birlikte değerlendirilmiştir. `),
    () => d.t(`Sosyal Güvenlik Kurumu, Kadıköy Belediyesi ve Ziraat Bankası kayıtları ${faker.number.int({ min: 2, max: 28 })} Kasım ${faker.number.int({ min: 2015, max: 2025 })} tarihinde celbedilmiştir. `),
    () => d.t(`${faker.location.city()} Barosu ve ${faker.location.city()} Cumhuriyet Başsavcılığı yazıları dosyaya alınmıştır. `),
    () => d.t(`Bilirkişi raporunda ${amount()} tutarında zarar hesaplanmış, %${faker.number.int({ min: 5, max: 50 })} oranında kusur belirlenmiştir. `),
    () => d.t(`${pick(FIRMS)} tarafından düzenlenen ${digits(8)} numaralı fatura ${anyDate()} tarihlidir. `),
    () => d.t(`Olay ${faker.location.city()}'da meydana gelmiş, TCK'nın ${faker.number.int({ min: 80, max: 300 })}/1 maddesi uyarınca işlem yapılmıştır. `),
    () => d.t('Dava dışı ').v('KISI', name()).t(' de aynı adreste ikamet etmektedir. '),
  ];
  for (let k = 0; k < 3; k++) pick(sentences)();
  d.t('\n');
}

const makers = [petition, decision, contract, mail];
for (let i = 0; i < documents; i++) {
  const d = makers[i % makers.length]();
  remarks(d);
  process.stdout.write(JSON.stringify({ kind: d.kind, text: d.text, spans: d.spans }) + '\n');
}
