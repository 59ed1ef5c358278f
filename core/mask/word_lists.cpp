/*
 * Holds the word lists the masking scanner consults, each written in skeleton form (lower-case
 * ASCII with Turkish letters folded), and answers questions about a word from them. On first use,
 * WordTable merges every list into one open-addressed table in which each word carries OR-ed flags
 * and an optional Keyword. word_info adds dictionary classes from lexicon_classes plus prefix and
 * ending tests, and caches the answer per thread. Cheap prefilters let the scanner skip most words
 * before any lookup: keyword_shapes by first and last letter and length, and bit filters over
 * keyword and given-name hashes. Every table is a function-local static built on first use; only
 * the word_info cache changes afterwards.
 */
#include "word_lists.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "lexicon.h"

namespace saklavar::mask {
// The word lists read best as dense text.
// clang-format off
namespace {

using WordSet = std::unordered_set<std::string_view>;

// The entries come from given_names.inc. Like every list here, they are skeletons, so an exact set
// lookup matches only input already reduced to skeleton form.
const WordSet& given_names() {
    static const WordSet set{
#include "given_names.inc"
    };
    return set;
}

// Given names that the dictionaries also list as ordinary words, whose ordinary sense is
// archaic or rare in letters and messages ("hakan" khan, "kemal" perfection, "hülya"
// daydream). Names that are everyday words ("umut", "dilek", "veli", "metin") are not here.
const WordSet& rarely_words() {
    // Each entry gets kRarelyAWord in WordTable, next to whatever other flags the same word picks
    // up from the other lists.
    static const WordSet set{
        "adem", "ali", "arda", "arif", "baki", "bahri", "battal", "burhan", "celal", "cemal", "cemil",
        "cihan", "cihat", "davut", "efe", "erkan", "faruk", "fatih", "fazil", "ferit", "hakan", "halis",
        "haluk", "hamit", "ihsan", "ilhan", "irfan", "ismet", "izzet", "kadir", "kamil", "kazim", "kemal",
        "levent", "mahir", "mazhar", "mesut", "mevlut", "muammer", "muharrem", "nail", "nazim", "necip",
        "nevzat", "refik", "rasit", "recep", "saffet", "sami", "selim", "semih", "serdar", "serhat",
        "sevket", "seyit", "sinan", "tarik", "tayfun", "tevfik", "tolga", "tufan", "turan", "umur", "vahit",
        "volkan", "yalcin", "yasar", "yavuz", "yucel", "yunus", "zihni", "ziya", "ayca", "banu", "basak",
        "belgin", "beril", "burcu", "canan", "cemile", "ceren", "cigdem", "cagla", "defne", "ebru", "ece",
        "eda", "elif", "esin", "esma", "ezgi", "filiz", "funda", "fusun", "gamze", "gokce", "gozde",
        "hande", "hicran", "hilal", "hulya", "kardelen", "lale", "melike", "meltem", "mualla", "mujgan",
        "munevver", "nihan", "nilufer", "nisa", "ozden", "ozgul", "pelin", "pinar", "refika", "reyhan",
        "saadet", "sebnem", "seda", "sehnaz", "selen", "serap", "sukran", "suna", "ulku", "umran",
        "yasemin", "yesim", "yonca", "zerrin", "zeynep", "zuhal", "kerem", "mert", "murat", "onur",
        "ozan", "ozgur", "serdar", "sinan", "yigit", "ceylan", "derya", "ebru", "emel", "oya", "sema",
    };
    return set;
}

// Given names that are among the most common surnames.
const WordSet& surnames_too() {
    // Each entry gets kSurnameToo. "yucel" and "turan" are also in rarely_words, so they carry
    // both flags.
    static const WordSet set{
        "yilmaz", "dogan", "sahin", "demir", "aslan", "arslan", "bulut", "polat", "akin", "aydin", "tuna",
        "bayram", "ozdemir", "ozkan", "ozturk", "celik", "cetin", "kara", "kurt", "ozer", "koc", "altan",
        "erdem", "tekin", "turan", "yildiz", "yucel", "yuksel", "korkmaz", "ates", "acar", "toprak", "kilic",
        "sari", "guler", "keskin", "yavuz", "gunes", "cinar", "duman", "ekinci", "tas", "uysal", "unal",
        "ozcan", "ozgur", "kaplan", "coskun", "yalcin", "karaca", "erdogan", "sahin", "oral", "ercan",
        "gul", "bozkurt", "aksoy", "kocak", "ozen", "kaya", "deniz", "ay", "can", "cakir", "sezer", "sonmez",
        "tunc", "gunay", "kutlu", "taner", "oktay", "bilgin", "sezgin", "turgut", "temiz", "oz", "durmaz",
    };
    return set;
}

// Role labels that are everyday words in lower case ("talep eden", "çocuk").
const WordSet& needs_capital() {
    // Each entry gets kNeedsCapital, which role_needs_capital reads. Every entry is also a
    // RoleBefore key in keywords().
    static const WordSet set{ "eden", "edilen", "sahibi", "taraf", "uye", "baskan", "baskani", "katibi", "cocuk",
        "cocugu", "kime", "isim", "ismi", "imza", "hazirlayan", "duzenleyen", "muhtar" };
    return set;
}

const WordSet& provinces() {
    // The provinces, with some short or former names beside them ("afyon", "icel"). is_province
    // and the kProvince flag both read this set.
    static const WordSet set{
        "adana", "adiyaman", "afyonkarahisar", "afyon", "agri", "amasya", "ankara", "antalya", "artvin",
        "aydin", "balikesir", "bilecik", "bingol", "bitlis", "bolu", "burdur", "bursa", "canakkale",
        "cankiri", "corum", "denizli", "diyarbakir", "edirne", "elazig", "erzincan", "erzurum",
        "eskisehir", "gaziantep", "antep", "giresun", "gumushane", "hakkari", "hatay", "isparta", "mersin",
        "icel", "istanbul", "izmir", "kars", "kastamonu", "kayseri", "kirklareli", "kirsehir", "kocaeli",
        "konya", "kutahya", "malatya", "manisa", "kahramanmaras", "maras", "mardin", "mugla", "mus",
        "nevsehir", "nigde", "ordu", "rize", "sakarya", "samsun", "siirt", "sinop", "sivas", "tekirdag",
        "tokat", "trabzon", "tunceli", "sanliurfa", "urfa", "usak", "van", "yozgat", "zonguldak",
        "aksaray", "bayburt", "karaman", "kirikkale", "batman", "sirnak", "bartin", "ardahan", "igdir",
        "yalova", "karabuk", "kilis", "osmaniye", "duzce",
    };
    return set;
}

const WordSet& months() {
    // Each entry gets kMonth in WordTable.
    static const WordSet set{"ocak", "subat", "mart", "nisan", "mayis", "haziran", "temmuz",
                             "agustos", "eylul", "ekim", "kasim", "aralik"};
    return set;
}

const WordSet& company_words() {
    // Both is_company_word and the kCompanyWord flag read this set, and WordTable also marks every
    // entry kStopWord.
    static const WordSet set{
        "as", "a.s", "ltd", "sti", "limited", "anonim", "sirketi", "sirket", "holding", "tic", "ticaret",
        "san", "sanayi", "insaat", "gida", "tekstil", "otomotiv", "turizm", "lojistik", "pazarlama",
        "yazilim", "bilisim", "danismanlik", "enerji", "koop", "kooperatifi", "kollektif", "vakfi",
        "dernegi", "grup", "group", "inc", "gmbh", "llc", "bankasi", "bank", "sigorta", "finans", "leasing",
        "burosu", "buro", "ofisi", "nakliyat", "yapi", "mobilya", "emlak", "market", "eczanesi", "eczane",
        // Trades that end a firm's name ("Yıldız Elektronik", "Akın Tarım").
        "elektronik", "elektrik", "madencilik", "tarim", "hayvancilik", "mimarlik", "muhendislik", "reklam",
        "medya", "kuyumculuk", "nakliye", "tasimacilik", "gayrimenkul", "yatirim", "kimya", "ilac",
        "ortakligi", "komandit", "muhasebe", "musavirlik", "galeri", "restoran", "kafe", "cafe", "lokanta", "mutfak", "mutfagi", "bistro",
        "pastanesi", "optik", "kirtasiye", "matbaa", "konfeksiyon", "mermer", "beton", "kargo", "otel", "hotel",
        "seyahat", "faktoring", "telekom", "teknoloji", "akaryakit", "makina", "makine", "plastik", "ambalaj",
        "kozmetik", "medikal", "laboratuvari", "dershanesi", "kulubu", "birligi", "mobilyacilik",
        // Makes of cars and brands that stand in files like names: "Renault Clio marka araç",
        // "Garanti BBVA hesabı", "Apple Store".
        "renault", "fiat", "ford", "toyota", "volkswagen", "hyundai", "honda", "opel", "peugeot", "citroen",
        "bmw", "mercedes", "mercedes-benz", "audi", "skoda", "dacia", "nissan", "kia", "volvo", "tofas", "mazda",
        "mitsubishi", "isuzu", "iveco", "scania", "tesla", "togg", "chevrolet", "suzuki", "yamaha", "jeep",
        "porsche", "apple", "samsung", "iphone", "xiaomi", "huawei", "turkcell", "vodafone", "garanti",
        "bbva", "akbank", "ziraat", "halkbank", "vakifbank", "isbank", "qnb", "denizbank", "enpara", "papara",
        "ininal", "trendyol", "hepsiburada", "getir", "yemeksepeti", "sahibinden", "migros", "starbucks",
        "google", "microsoft", "whatsapp", "instagram", "facebook", "twitter", "youtube", "tiktok", "linkedin",
        "telegram", "gmail", "hotmail", "outlook", "netflix", "amazon", "uber", "bitaksi", "airbnb", "booking",
        "ikea", "koctas", "teknosa", "mediamarkt", "pegasus", "thy", "store", "western", "union", "moneygram",
        "paypal", "uyap", "mernis", "e-devlet", "portal", "portali", "bag-kur", "bagkur", "iskur",
    };
    return set;
}

// Exact stop words; stems below catch the inflected forms ("MAHKEMESİ'NE", "Başkanlığına").
const WordSet& stopwords() {
    // Each entry gets kStopWord. A word can be a keyword at the same time ("davaci" is here and is
    // a RoleBefore key), and WordInfo keeps both side by side.
    static const WordSet set{
        "ya", "da", "de", "ki", "bu", "o", "iyi",
        "ben", "biz", "siz", "onlar", // "Ben Bayram Kandemir, …": the writer introduces himself ("Şen" is a surname)
        "gunler", "tesekkurler", "tesekkur", "rica", "bir", "her", "try",
        "usd", "eur", "iyuk", "aym", "aihm", "aihs",         "is", "aile", "agir", "idari",
        "vergi", "bolge", "genel",
        "kurul", "kurulu", "turk", "turkiye", "medeni", "borclar", "muhakemeleri", "usulu", "tebligat",
        "hukuki", "nedenler", "talep", "talepler",
        "dava", "davaci", "davali", "vekili", "vekil",         "ek", "ekler", "sayin", "hakim", "katip", "baskan", "baskani", "uye",         "pazartesi", "sali", "carsamba", "persembe", "cuma", "cumartesi", "pazar", "heyet", "muvekkil",
        "bilirkisi", "rapor", "raporu", "saygilarimla", "saygilarimizla", "ihtarname", "ihtar",
        "taraflar", "kiraci", "kiralayan", "kiraya", "veren", "alici", "satici", "fikra", "bent",
        "geregi", "dusunuldu", "gerekce", "gerekceli", "durusma", "tutanak", "tutanagi", "delil",
        "tanik", "beyan", "beyani", "itiraz", "temyiz", "istinaf", "yargilama", "giderleri", "vekalet",
        "ucreti", "harc", "dosya", "tensip", "ara", "sayi", "sayili", "ekli", "imza", "adres", "adresi",
        "telefon", "tel", "gsm", "faks", "fax", "e-posta", "eposta", "email", "e-mail", "mail",         "kimlik", "numarasi", "iban", "hesap", "banka", "sube", "subesi", "savci",
        "savcisi", "sanik", "musteki", "supheli", "magdur", "katilan", "mudahil", "sayisi", "bay",
        "bayan", "bey", "hanim", "beyefendi", "hanimefendi", "av", "avukat", "dr", "prof", "doc", "uzm",
        "sn", "mah", "mh", "mahalle", "mahallesi", "cad", "cd", "cadde", "caddesi", "sok", "sk", "sokak",
        "sokagi", "bulvari", "bulvar", "blv", "bulv", "apt", "apartmani", "blok", "kat", "daire", "site",
        "sitesi", "koyu", "mevkii", "ilce", "ilcesi", "il", "ili", "posta", "kodu", "vkn", "tckn", "mersis",
        "pasaport", "plaka", "sozlesme", "sozlesmesi", "kira", "is", "ilgili", "ilgi", "sirketimiz",
        "mahkememiz", "mahkemenizce", "gereginin", "yapilmasi", "arz", "ederim", "ederiz", "olunur",
        "kamu", "ozel", "devlet", "milli", "ulusal", "merkez", "merkezi", "kuzey", "guney", "dogu", "bati",
        "avrupa", "insan", "haklari", "birlesmis", "milletler", "resmi", "gazete", "kanun", "kanunu",
        "yasa", "yasasi", "tuzuk", "teblig", "ihale", "fatura", "faturasi", "senet", "cek", "police",
        "ihtiyati", "tedbir", "haciz", "ilam", "ilami", "takip", "odeme", "emri", "muzekkere", "celp",
        "davetiye", "sgk", "sgk'ya", "ptt", "tapu", "kadastro", "nufus", "emniyet", "jandarma", "polis",
        "valilik", "valiligi", "kaymakamlik", "kaymakamligi", "belediye", "belediyesi", "hastane",
        "hastanesi", "universite", "universitesi", "okul", "okulu", "fakulte", "fakultesi", "enstitu",
        "bakanlik", "bakanligi", "bakanligina", "kurum", "kurumu", "baskanlik", "baskanligi", "mudurluk",
        "mudurlugu", "mudurlugune", "mahkeme", "mahkemesi", "mahkemesine", "savcilik", "savciligi",
        "bassavcilik", "bassavciligina", "dairesi", "dairesine", "odasi",         "hakimligi", "noterligi", "konut", "isyeri", "arsa", "tarla", "ada", "parsel", "pafta",
        "ilk", "son", "yeni", "eski", "buyuk", "kucuk", "ust", "alt", "orta", "toplam", "tutar", "bedel",
        "bedeli", "faiz", "yasal", "temerrut", "ticari", "alacak", "alacagi", "borc", "borcu",
        "mehil", "onay", "onayli", "suret", "sureti", "asil", "not", "notlar", "aciklama",
        "ozet", "bilgi", "bilgileri", "kisisel", "veri", "verileri", "kvkk", "gdpr", "ek-1",
        "ek-2", "sayfa", "metin", "metni", "ornek", "ornegi", "teslim", "tesellum", "alindi", "tahliye",
        "tespit", "tazminat", "manevi", "maddi", "nafaka", "velayet", "bosanma", "miras", "vasiyet",
        "hisse", "pay", "ortak", "ortaklik", "yonetim", "yonetici", "mudur", "muduru", "personel",
        "isci", "isveren", "calisan", "sendika", "sendikasi", "kidem", "ihbar", "fazla", "mesai",
        "yillik", "izin", "ucret", "ucretli", "brut", "net", "asgari",
        // Countries and states, which the dictionaries list as proper nouns like names.
        "rusya", "almanya", "suriye", "iran", "irak", "ukrayna", "fransa", "ingiltere", "italya",
        "yunanistan", "bulgaristan", "gurcistan", "azerbaycan", "amerika", "abd", "hollanda", "belcika",
        "avusturya", "isvicre", "isvec", "norvec", "danimarka", "polonya", "romanya", "japonya", "kanada",
        "misir", "libya", "lubnan", "urdun", "afganistan", "pakistan", "kazakistan", "ozbekistan",
        "turkmenistan", "kirgizistan", "federasyonu", "cumhuriyeti", "kralligi", "birlesik", "devletleri",
        // Nationalities and faiths.
        "suriyeli", "afgan", "afganistanli", "irakli", "iranli", "rus", "alman", "ukraynali", "gurcu", "azeri",
        "turkmen", "ozbek", "kazak", "pakistanli", "misirli", "libyali", "filistinli", "yabanci", "hristiyan",
        "musluman", "yahudi", "ortodoks", "katolik", "protestan", "alevi", "sunni",
        // Headings of documents written in English.
        "agreement", "lease", "residential", "contract", "power", "attorney", "statement", "notice",
        "court", "report", "decision", "minutes", "the", "of", "and", "for", "to", "in", "on", "by", "with",
        "between", "services", "service", "sale", "purchase", "employment", "rental", "terms",
        "conditions", "invoice", "letter", "dear", "regards", "sincerely", "subject", "date", "party",
        "parties", "tenant", "landlord", "article", "section", "schedule", "annex", "appendix",
        "governing", "law", "code", "federation", "republic", "kingdom", "international", "school",
        "university", "hospital", "my", "your", "our", "his", "her", "hello", "hi", "thanks", "thank",
        // Nationalities in English, as foreign parties write of themselves.
        "turkish", "russian", "german", "british", "english", "dutch", "french", "ukrainian", "syrian",
        "iranian", "american", "italian", "greek", "azerbaijani",
        // Words that open sentences before a name ("Dosyada Ahmet Yılmaz …").
        "ayrica", "ancak", "dosyada", "dosyadaki", "olayda", "olay", "dolayisiyla", "nitekim", "ozellikle",
        "oysa", "fakat", "ama", "zira", "cunku", "hatta", "yine", "keza", "somut", "bugun", "dun", "yarin",
        "simdi", "once", "sonra", "bunun", "buna", "bunlar", "bunu", "soz", "konusu", "anilan", "mezkur",
        "yukarida", "asagida", "burada", "orada", "halde", "boylece", "sonucta", "netice", "neticede",
        "bilindigi", "uzere", "gibi", "kaldi", "mahkemece", "tum", "butun", "hic", "hicbir", "birlikte",
        "ayni", "diger", "baska", "ikinci", "ucuncu", "birinci", "lutfen", "ekte", "ilgide", "tarafimiza",
        "tarafimizca", "tarafindan", "karsi", "zabit", "katibi",
 "muvekkilin", "muvekkilimizin", "davacinin", "davalinin",
        "sanigin", "taniklar", "raporda", "dilekcede", "kararda", "durusmada", "noterde", "evde", "iste",
        "yapilan", "sunulan", "dinlenen", "alinan", "gorulen", "anlasilan", "dava", "sayin", "sirketin",
        "kurumun", "idarenin", "savcilik", "polis", "olayin", "olayla", "tutanakta", "ifadede", "ifadesinde",
    };
    return set;
}

// These are prefixes, not whole words. compute_word_info marks any word of five or more letters
// that starts with one as kStopWord | kInstitutionWord, so "mahkemesine" or "sozlesmeden" need no
// entry of their own. "baskanlig" catches "baskanligi", while "baskanli" also catches "baskanlik".
constexpr std::string_view kStopStems[] = {
    "mahkeme", "baskanlig", "mudurlug", "savcilig", "hakimlig", "kanun", "yonetmelik", "sirket",
    "bakanlig", "belediye", "noterlig", "universite", "dairesi", "kurulu", "kurumu", "hastane",
    "vekil", "davaci", "davali", "sozlesme", "talepli", "dilekce", "mudurlu", "baskanli", "adliye",
    "bassavcilig",
};

// Places and institutions are often named after people: what follows the name says so.
constexpr std::string_view kNamedAfterStems[] = {
    "hastane", "havaliman", "havaalan", "kopru", "universite", "ilkokul", "ortaokul", "okul", "lise",
    "meydan", "cami", "park", "stad", "stadyum", "kutuphane", "muze", "fakulte", "enstitu", "kolej", "tunel",
    "kisla", "vakf", "merkez", "kampus", "yurd", "yurt", "cadde", "bulvar", "sokag", "sokak",
    "mahalle", "anaokul", "hastahane", "poliklinig", "klinig", "baraj", "liman", "istasyon",
    "terminal", "egitim", "arastirma", "kilise", "sinagog", "cemevi", "turbe",
};

// Landmarks named after people, in their possessive form only: "Boğa Heykeli", "Galata
// Kulesi", "Yıldız Sarayı" (Tepe, Dağ, Saray alone are surnames too).
constexpr std::string_view kNamedAfterPossessives[] = {
    "heykeli", "aniti", "kulesi", "sarayi", "carsisi", "pazari", "konagi", "sahili", "plaji", "ormani",
    "golu", "dagi", "deresi", "adasi", "tepesi", "vadisi", "magazasi", "avm", "plaza", "rezidans",
    "konutlari", "evleri", "caddesi", "mahallesi",
    // Feasts named after a person or a month: "Ramazan Bayramı", "Kurban Bayramı".
    "bayrami", "bayraminda", "bayramini", "bayramindan", "arifesi", "arifesinde",
};

// Words that never belong to a person's name, whatever stands around them.
const WordSet& institutions() {
    // Each entry gets kInstitutionWord and kStopWord, and compute_word_info then skips the
    // stop-stem scan for it, since the word already has both flags the stems would add.
    static const WordSet set{
        "hukuk", "ceza", "asliye", "sulh", "icra", "iflas", "ticaret", "tuketici", "idare", "yargitay",
        "danistay", "anayasa", "cumhuriyet", "bassavciligi", "adliye", "adliyesi", "barosu", "baro",
        "noter", "tc", "t.c", "hmk", "tck", "tmk", "tbk", "cmk", "iik", "ttk", "no", "nolu", "tl",
        "konu", "aciklamalar", "sonuc", "istem", "deliller", "hukum", "madde", "maddesi", "esas", "karar",
        "tarih", "tarihi", "dilekce", "ve", "ile", "veya", "merhaba", "selam", "degerli", "sevgili",
        "hormetli", // "Hörmətli Nazan xanım": the Azerbaijani "Dear"
        "uvazaemaa", "uvazaemii", "dorogaa", "dorogoi", // the Russian "Dear" (transliterated skeletons)
        // Kin as a title before a name, never part of it: "Baba Volkan", "NAFAKA: Baba, …".
        "baba", // ("Anne" is a foreign given name too)
        // Titles and trades written before or after a name ("Muhtar Kâmil Ersoy", "Nevin Öğretmen").
        "muhtar", "muhtari", "ogretmen", "ogretmeni", "doktor", "doktoru", "hemsire", "hemsiresi",
        "muhendis", "muhendisi", "memur", "memuru", "usta", "ustabasi", "komsu", "komsusu", "komsumuz",
        "imam", "hoca", "hocasi", "sofor", "soforu", "mudire", "sorumlusu", "gorevlisi", "sekreter",
        "musavir", "musaviri", "muhasebeci", "yargic", "hakim", "hakimi", "savci", "savcisi", "mak", "muh",
        // Languages, never a person: "Türkçe bilmiyor", "Arapça tercüman".
        "turkce", "arapca", "kurtce", "ingilizce", "almanca", "rusca", "farsca", "fransizca", "ispanyolca",
        "italyanca", "ukraynaca", "gurcuce", "azerice", "zazaca", "cince", "japonca", "korece", "bulgarca",
        // Academic titles: "Dr. Öğr. Üyesi", "Arş. Gör.".
        "ogr", "uyesi", "gor", "ars", "ogretim", "gorevli",
        // Industrial zones and technology parks: "İnegöl OSB", "Hacettepe Teknokent".
        "osb", "teknokent", "teknopark", "cyberpark",
        // Abbreviated trades and titles: "Harita Müh.", "Stj. Av.", "Op. Dr.", "Ecz.", "Mim.".
        "muh", "stj", "stajyer", "op", "ecz", "mim", "direktor", "direktoru",
    };
    return set;
}

// Maps each skeleton to exactly one Keyword. WordTable copies the value into the word's entry,
// keyword_shapes and keyword_bits index these keys, and keyword_of looks them up by exact string.
// A key that is also listed elsewhere keeps its list flags as well.
const std::unordered_map<std::string_view, Keyword>& keywords() {
    static const std::unordered_map<std::string_view, Keyword> map{
        {"davaci", Keyword::RoleBefore}, {"davacilar", Keyword::RoleBefore}, {"davali", Keyword::RoleBefore},
        {"davalilar", Keyword::RoleBefore}, {"vekili", Keyword::RoleBefore}, {"vekilleri", Keyword::RoleBefore},
        {"sanik", Keyword::RoleBefore}, {"musteki", Keyword::RoleBefore}, {"tanik", Keyword::RoleBefore},
        {"supheli", Keyword::RoleBefore}, {"magdur", Keyword::RoleBefore}, {"katilan", Keyword::RoleBefore},
        {"mudahil", Keyword::RoleBefore}, {"muris", Keyword::RoleBefore}, {"mirasci", Keyword::RoleBefore},
        {"alacakli", Keyword::RoleBefore}, {"borclu", Keyword::RoleBefore}, {"kiraci", Keyword::RoleBefore},
        {"kiralayan", Keyword::RoleBefore}, {"muvekkil", Keyword::RoleBefore}, {"muvekkilim", Keyword::RoleBefore},
        {"muvekkilimiz", Keyword::RoleBefore}, {"sayin", Keyword::RoleBefore}, {"sn", Keyword::RoleBefore},
        {"bay", Keyword::RoleBefore}, {"bayan", Keyword::RoleBefore}, {"av", Keyword::RoleBefore},
        {"avukat", Keyword::RoleBefore}, {"dr", Keyword::RoleBefore}, {"prof", Keyword::RoleBefore},
        {"doc", Keyword::RoleBefore}, {"bilirkisi", Keyword::RoleBefore}, {"hakim", Keyword::RoleBefore},
        {"savci", Keyword::RoleBefore}, {"katip", Keyword::RoleBefore}, {"soyadi", Keyword::RoleBefore},
        {"soyad", Keyword::RoleBefore}, {"adi", Keyword::RoleBefore},
        {"esi", Keyword::RoleBefore}, {"ortak", Keyword::RoleBefore}, {"yetkili", Keyword::RoleBefore},
        {"temsilci", Keyword::RoleBefore}, {"temsilcisi", Keyword::RoleBefore}, {"kefil", Keyword::RoleBefore},
        {"bey", Keyword::RoleAfter}, {"hanim", Keyword::RoleAfter}, {"beyefendi", Keyword::RoleAfter},
        {"hanimefendi", Keyword::RoleAfter}, {"beyle", Keyword::RoleAfter}, {"beye", Keyword::RoleAfter},
        {"beyi", Keyword::RoleAfter}, {"beyin", Keyword::RoleAfter}, {"beyden", Keyword::RoleAfter},
        {"hanima", Keyword::RoleAfter}, {"hanimla", Keyword::RoleAfter}, {"hanimi", Keyword::RoleAfter},
        {"hanimin", Keyword::RoleAfter}, {"hanimdan", Keyword::RoleAfter}, {"oglu", Keyword::RoleAfter},
        {"kizi", Keyword::RoleAfter},
        // Forms of address after a given name, as people speak and save contacts: "Nuray
        // Abla", "Recep Usta", "Kazım Efendi'ye", "sultan abla".
        {"abi", Keyword::RoleAfter}, {"abla", Keyword::RoleAfter}, {"agabey", Keyword::RoleAfter},
        {"efendi", Keyword::RoleAfter}, {"usta", Keyword::RoleAfter}, {"hoca", Keyword::RoleAfter},
        {"amca", Keyword::RoleAfter}, {"teyze", Keyword::RoleAfter}, {"dayi", Keyword::RoleAfter},
        {"nine", Keyword::RoleAfter}, {"nene", Keyword::RoleAfter}, {"xanim", Keyword::RoleAfter},
        {"mr", Keyword::RoleBefore}, {"mrs", Keyword::RoleBefore},
        {"ms", Keyword::RoleBefore}, {"arabulucu", Keyword::RoleBefore}, {"uzlastirmaci", Keyword::RoleBefore}, {"kesideci", Keyword::RoleBefore},
        {"muhatap", Keyword::RoleBefore}, {"hasta", Keyword::RoleBefore}, {"vekaleten", Keyword::RoleBefore},
        {"mudafi", Keyword::RoleBefore}, {"mudafii", Keyword::RoleBefore}, {"vasi", Keyword::RoleBefore},
        {"vasisi", Keyword::RoleBefore}, {"kayyum", Keyword::RoleBefore}, {"velisi", Keyword::RoleBefore},
        // Kin as clients write of them: "ablam Irmak", "eşim Ahmet", "oğlu Emre'nin teyzesi".
        {"annem", Keyword::RoleBefore}, {"babam", Keyword::RoleBefore}, {"esim", Keyword::RoleBefore},
        {"kardesim", Keyword::RoleBefore}, {"ablam", Keyword::RoleBefore}, {"abim", Keyword::RoleBefore},
        {"agabeyim", Keyword::RoleBefore}, {"oglum", Keyword::RoleBefore}, {"kizim", Keyword::RoleBefore},
        {"teyzem", Keyword::RoleBefore}, {"dayim", Keyword::RoleBefore}, {"amcam", Keyword::RoleBefore},
        {"halam", Keyword::RoleBefore}, {"kuzenim", Keyword::RoleBefore}, {"yegenim", Keyword::RoleBefore},
        {"kayinvalidem", Keyword::RoleBefore}, {"kayinpederim", Keyword::RoleBefore}, {"enistem", Keyword::RoleBefore},
        {"yengem", Keyword::RoleBefore}, {"torunum", Keyword::RoleBefore}, {"ablasi", Keyword::RoleBefore},
        {"abisi", Keyword::RoleBefore}, {"agabeyi", Keyword::RoleBefore}, {"teyzesi", Keyword::RoleBefore},
        {"amcasi", Keyword::RoleBefore}, {"dayisi", Keyword::RoleBefore}, {"halasi", Keyword::RoleBefore},
        {"kuzeni", Keyword::RoleBefore}, {"yegeni", Keyword::RoleBefore}, {"nisanlisi", Keyword::RoleBefore},
        {"nisanlim", Keyword::RoleBefore}, {"sevgilisi", Keyword::RoleBefore}, {"cocugum", Keyword::RoleBefore},
        // Kin in English, as foreign clients write: "my wife Ingrid", "our daughter Sofia".
        {"wife", Keyword::RoleBefore}, {"husband", Keyword::RoleBefore}, {"daughter", Keyword::RoleBefore},
        {"brother", Keyword::RoleBefore}, {"sister", Keyword::RoleBefore}, {"mother", Keyword::RoleBefore},
        {"father", Keyword::RoleBefore}, {"partner", Keyword::RoleBefore},
        {"gospodin", Keyword::RoleBefore}, {"gospoza", Keyword::RoleBefore}, // Russian Mr, Mrs
        // Labels of forms, minutes and letters; some are everyday words in lower case, so
        // those count only capitalised (see role_needs_capital).
        {"eden", Keyword::RoleBefore}, {"edilen", Keyword::RoleBefore}, {"sahibi", Keyword::RoleBefore},
        {"taraf", Keyword::RoleBefore}, {"uye", Keyword::RoleBefore}, {"baskan", Keyword::RoleBefore},
        {"baskani", Keyword::RoleBefore}, {"katibi", Keyword::RoleBefore}, {"cocuk", Keyword::RoleBefore},
        {"cocugu", Keyword::RoleBefore}, {"gonderen", Keyword::RoleBefore}, {"kimden", Keyword::RoleBefore},
        {"kime", Keyword::RoleBefore}, {"isim", Keyword::RoleBefore}, {"ismi", Keyword::RoleBefore},
        {"imza", Keyword::RoleBefore}, {"muteveffa", Keyword::RoleBefore}, {"maktul", Keyword::RoleBefore},
        {"hukumlu", Keyword::RoleBefore}, {"tutuklu", Keyword::RoleBefore}, {"mumzii", Keyword::RoleBefore},
        {"hazirlayan", Keyword::RoleBefore}, {"duzenleyen", Keyword::RoleBefore}, {"mirascilar", Keyword::RoleBefore},
        {"varis", Keyword::RoleBefore}, {"varisler", Keyword::RoleBefore}, {"muhtar", Keyword::RoleBefore},
        {"annesi", Keyword::RoleBefore}, {"babasi", Keyword::RoleBefore}, {"kardesi", Keyword::RoleBefore},
        {"tercuman", Keyword::RoleBefore}, {"tercumani", Keyword::RoleBefore}, {"komiser", Keyword::RoleBefore},
        {"isveren", Keyword::RoleBefore}, {"isci", Keyword::RoleBefore}, {"alici", Keyword::RoleBefore},
        {"satici", Keyword::RoleBefore}, {"lehtar", Keyword::RoleBefore}, {"ciranta", Keyword::RoleBefore},
        {"arb", Keyword::RoleBefore}, {"basvurucu", Keyword::RoleBefore}, {"basvuran", Keyword::RoleBefore},
        {"sikayetci", Keyword::RoleBefore}, {"yolcu", Keyword::RoleBefore}, {"surucu", Keyword::RoleBefore},
        {"vkn", Keyword::Vkn}, {"vergi", Keyword::Vkn},
        {"plaka", Keyword::Plate}, {"plakali", Keyword::Plate}, {"plakasi", Keyword::Plate},
        // Vehicles: a plate often stands next to them without the word "plaka".
        {"arac", Keyword::Plate}, {"araci", Keyword::Plate}, {"aracin", Keyword::Plate}, {"aracla", Keyword::Plate},
        {"araca", Keyword::Plate}, {"aracina", Keyword::Plate}, {"aracini", Keyword::Plate},
        {"otomobil", Keyword::Plate}, {"otomobili", Keyword::Plate}, {"kamyon", Keyword::Plate},
        {"kamyonet", Keyword::Plate}, {"motosiklet", Keyword::Plate}, {"cekici", Keyword::Plate},
        {"dorse", Keyword::Plate}, {"minibus", Keyword::Plate}, {"otobus", Keyword::Plate}, {"taksi", Keyword::Plate},
        {"mersis", Keyword::Mersis},
        {"pasaport", Keyword::Passport}, {"pasaportu", Keyword::Passport}, {"passport", Keyword::Passport},
        {"pasaportla", Keyword::Passport}, {"pasaportuyla", Keyword::Passport}, {"pasaportunu", Keyword::Passport},
        {"pasaportun", Keyword::Passport}, {"pasaporta", Keyword::Passport}, {"pasaportlari", Keyword::Passport},
        {"pasaportlarini", Keyword::Passport}, {"pasaportunda", Keyword::Passport}, {"pasaportlar", Keyword::Passport},
        {"pasaportlarinin", Keyword::Passport}, {"pasaportundaki", Keyword::Passport}, {"pasaportuna", Keyword::Passport},
        {"dogum", Keyword::Birth}, {"dogumlu", Keyword::Birth}, {"dogumu", Keyword::Birth},
        {"dogumunun", Keyword::Birth}, {"dogdugu", Keyword::Birth}, {"birth", Keyword::Birth},
        {"dob", Keyword::Birth}, {"geburtsdatum", Keyword::Birth}, {"born", Keyword::Birth},
        {"dog", Keyword::Birth}, {"dgm", Keyword::Birth}, {"dt", Keyword::Birth}, {"geboren", Keyword::Birth}, {"geb", Keyword::Birth}, {"dogumgunu", Keyword::Birth},
        {"tax", Keyword::Vkn}, {"pasaportunun", Keyword::Passport}, {"pasaportundan", Keyword::Passport},
        {"tel", Keyword::Phone}, {"telefon", Keyword::Phone}, {"telefonu", Keyword::Phone},
        {"gsm", Keyword::Phone}, {"cep", Keyword::Phone}, {"faks", Keyword::Phone}, {"fax", Keyword::Phone},
        {"esas", Keyword::CaseFile}, {"karar", Keyword::CaseFile}, {"dosya", Keyword::CaseFile},
        {"e", Keyword::CaseFile}, {"k", Keyword::CaseFile},
        {"mah", Keyword::AddressStrong}, {"mh", Keyword::AddressStrong}, {"mahallesi", Keyword::AddressStrong},
        {"cad", Keyword::AddressStrong}, {"cd", Keyword::AddressStrong}, {"caddesi", Keyword::AddressStrong}, {"cadde", Keyword::AddressStrong},
        {"sok", Keyword::AddressStrong}, {"sk", Keyword::AddressStrong}, {"sokak", Keyword::AddressStrong},
        {"sokagi", Keyword::AddressStrong}, {"bulvari", Keyword::AddressStrong}, {"blv", Keyword::AddressStrong},
        {"bulv", Keyword::AddressStrong}, {"koyu", Keyword::AddressStrong}, {"mevkii", Keyword::AddressStrong},
        {"no", Keyword::AddressWeak}, {"kat", Keyword::AddressWeak}, {"daire", Keyword::AddressWeak},
        {"d", Keyword::AddressWeak}, {"blok", Keyword::AddressWeak}, {"apt", Keyword::AddressWeak},
        {"apartmani", Keyword::AddressWeak}, {"sitesi", Keyword::AddressWeak}, {"site", Keyword::AddressWeak},
        {"suite", Keyword::AddressWeak}, {"ic", Keyword::AddressWeak}, {"kapi", Keyword::AddressWeak},
        // Foreign parties' addresses: "ul. Lenina 5, kv. 12", "Füzuli küç. 7", "Odos Solonos 12".
        {"ul", Keyword::AddressStrong}, {"ulitsa", Keyword::AddressStrong}, {"odos", Keyword::AddressStrong},
        {"leoforos", Keyword::AddressStrong}, {"kuc", Keyword::AddressStrong}, {"kucesi", Keyword::AddressStrong},
        {"kv", Keyword::AddressWeak}, {"rue", Keyword::AddressStrong}, {"calle", Keyword::AddressStrong},
        {"avenida", Keyword::AddressStrong},
        // Named places that hold doors: "Hacı Ahmet Yokuşu No: 21", "Lale Çıkmazı 3", "Kule Plaza Kat: 5".
        {"yokusu", Keyword::AddressWeak}, {"cikmazi", Keyword::AddressWeak}, {"meydani", Keyword::AddressWeak},
        {"pasaji", Keyword::AddressWeak}, {"plaza", Keyword::AddressWeak}, {"carsisi", Keyword::AddressWeak},
        // "Yeni Mahalle, Çınar Sokak": a neighbourhood named so.
        {"mahalle", Keyword::AddressStrong},
    };
    return map;
}

} // namespace

// Uses an exact set match, so s must already be the skeleton, "istanbul" for İstanbul.
bool is_province(std::string_view s) { return provinces().contains(s); }
// Uses the same exact-match rule as is_province, over company_words().
bool is_company_word(std::string_view s) { return company_words().contains(s); }



// Compares the exact string against keywords(), unlike lookup_keyword, which goes through the
// WordTable and same_skeleton.
Keyword keyword_of(std::string_view s) {
    const auto& map = keywords();
    const auto it = map.find(s);
    return it == map.end() ? Keyword::None : it->second;
}

namespace {

// clang-format on

// Open addressing over every listed word: the scanner asks once per capitalised word,
// so this lookup has to be cheaper than a node-based map.
class WordTable {
public:
    // Runs once, from all_words(). The lists are first merged into a map, so a word that appears
    // in several lists gets the union of their flags: "aydin" is both kProvince and kSurnameToo.
    // The map is then laid out in the probe array.
    WordTable()
    {
        std::unordered_map<std::string_view, WordInfo> m;
        // Creates the entry on first sight of a word and only ORs the flag in, so the order of the
        // mark calls does not change the result.
        const auto mark = [&m](const WordSet& set, unsigned flag) {
            for (const std::string_view w : set)
                m[w].flags |= flag;
        };
        mark(given_names(), kGivenName);
        // Given names that are everyday verb forms in lower case ("sözleşmeden doğan borç").
        for (const std::string_view w : { "dogan", "yasar", "gulen" })
            m[w].flags |= kOrdinary;
        mark(rarely_words(), kRarelyAWord);
        // "dogan" gets kOrdinary from the loop above and kSurnameToo here, and both are kept.
        mark(surnames_too(), kSurnameToo);
        mark(needs_capital(), kNeedsCapital);
        mark(provinces(), kProvince);
        mark(months(), kMonth);
        mark(stopwords(), kStopWord);
        // Company and institution words are stop words too, so code that tests only kStopWord
        // skips them as well.
        mark(company_words(), kCompanyWord | kStopWord);
        mark(institutions(), kInstitutionWord | kStopWord);
        // The keyword goes into the same entry as the list flags, so one lookup answers both
        // questions.
        for (const auto& [w, kw] : keywords())
            m[w].keyword = kw;
        // Picks the smallest power of two, at least 16, that is four times the entry count: 300
        // words give 2048 slots. The table stays at most a quarter full, so a probe always reaches
        // a free slot and find() terminates.
        std::size_t size = 16;
        while (size < m.size() * 4)
            size *= 2;
        slots_.resize(size);
        // The size is a power of two, so & mask_ serves as the modulo both for the start slot and
        // for wrap-around.
        mask_ = size - 1;
        for (const auto& [w, info] : m) {
            // Uses linear probing: on a collision the next slot is tried, wrapping at the end, and
            // an empty key marks a free slot.
            std::size_t i = skeleton_hash(w) & mask_;
            while (!slots_[i].key.empty())
                i = (i + 1) & mask_;
            // Stores the view itself, so the keys point into the static lists, which live as long
            // as the table.
            slots_[i] = { w, info };
        }
    }
    // h: skeleton_hash(s), which the scanner has at hand for every word it reads.
    const WordInfo* find(std::string_view s, std::uint32_t h) const
    {
        // Probes from the hash slot until a match or a free slot. A free slot proves absence,
        // because insertion would have used the first free slot on this same path. Keys are
        // matched with same_skeleton, not ==.
        for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
            const Slot& slot = slots_[i];
            if (slot.key.empty())
                return nullptr;
            if (same_skeleton(slot.key, s))
                return &slot.info;
        }
    }
    // Hashes s itself, then probes.
    const WordInfo* find(std::string_view s) const { return find(s, skeleton_hash(s)); }

private:
    struct Slot {
        std::string_view key;
        WordInfo info;
    };
    // Holds the slots, whose size is a power of two; a slot with an empty key is unused.
    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
};

// Builds the table on the first call. Later calls return the same table, so pointers from find()
// stay valid for the rest of the program.
const WordTable& all_words()
{
    static const WordTable table;
    return table;
}

// The stop stems grouped by their first two letters, so a word meets only its own group.
const std::array<std::vector<std::string_view>, 32 * 32>& stems_by_start()
{
    // The bucket index uses the low five bits of the first two bytes, and lower-case letters map
    // to 1–26: "mahkeme" lands in 13 × 32 + 1 = 417. Other bytes can share a bucket with letters
    // ('0' and 'p' both give 16), which is harmless because the full prefix is still compared.
    static const auto table = [] {
        std::array<std::vector<std::string_view>, 32 * 32> t {};
        for (const std::string_view stem : kStopStems)
            t[(stem[0] & 31) * 32 + (stem[1] & 31)].push_back(stem);
        return t;
    }();
    return table;
}

// One bit per (first letter, length) and per (last letter, length) pair of the keywords.
struct KeywordShapes {
    // Indexed by the byte's low seven bits. Bit n means that some keyword of length n, with
    // lengths of 31 or more sharing bit 31, starts (first) or ends (last) with that byte.
    std::array<std::uint32_t, 128> first {};
    std::array<std::uint32_t, 128> last {};
};
const KeywordShapes& keyword_shapes()
{
    static const auto table = [] {
        KeywordShapes t;
        for (const auto& entry : keywords()) {
            const std::string_view w = entry.first;
            // Lengths of 31 and above collapse into bit 31, so the shift stays within 32 bits.
            const std::uint32_t bit = 1u << std::min<std::size_t>(w.size(), 31);
            t.first[static_cast<unsigned char>(w.front()) & 0x7F] |= bit;
            t.last[static_cast<unsigned char>(w.back()) & 0x7F] |= bit;
        }
        return t;
    }();
    return table;
}

} // namespace

namespace {

// Starts from the WordTable entry, or a default WordInfo when the word is not listed. It then adds
// what the lists cannot give: dictionary classes, named-after heads, foreign streets, surname
// endings and stop stems. The result depends only on s, which lets word_info cache it.
WordInfo compute_word_info(std::string_view s)
{
    WordInfo info;
    if (const WordInfo* found = all_words().find(s))
        info = *found;
    // Each kLex bit that lexicon_classes returns maps onto exactly one WordInfo flag.
    const unsigned lex = lexicon_classes(s);
    if (lex & kLexProper)
        info.flags |= kProperNoun;
    if (lex & kLexCommon)
        info.flags |= kOrdinary;
    if (lex & kLexPlace)
        info.flags |= kPlace;
    if (lex & kLexInflected)
        info.flags |= kInflected;
    // A named-after stem counts only when the rest of the word is exactly one of the endings.
    // Example "parki": the stem is "park" and the rest "i" is listed, so it gets kNamedAfterHead.
    // In "yurdakul" the rest after "yurd" is "akul", and "camil" leaves "l", so neither qualifies.
    // The first hit ends the loop, since the flag is all it sets.
    for (const std::string_view stem : kNamedAfterStems) {
        // The stem alone or with a possessive or case ending: "Parkı", "Lisesi", "Yurdu", but
        // not the names that start alike ("Yurdakul", "Camil", "Parlak").
        static constexpr std::string_view kEndings[] = { "", "i", "u", "si", "su", "in", "un", "sin", "sun",
            "ne", "na", "nde", "nda", "ndeki", "ndaki", "nden", "ndan", "leri", "lari",
            // "Mahallesinde", "Caddesindeki", "Sokağına": written without an apostrophe.
            "sinde", "sinda", "sindeki", "sindaki", "sine", "sina", "sinden", "sindan", "sinin",
            "unda", "undaki", "una", "undan" };
        if (s.size() >= stem.size() && s.substr(0, stem.size()) == stem) {
            const std::string_view rest = s.substr(stem.size());
            if (std::find(std::begin(kEndings), std::end(kEndings), rest) != std::end(kEndings)) {
                info.flags |= kNamedAfterHead;
                break;
            }
        }
    }
    // Possessive heads must match the whole word, with no endings tried.
    for (const std::string_view head : kNamedAfterPossessives)
        if (s == head)
            info.flags |= kNamedAfterHead;
    if (is_foreign_street(s))
        info.flags |= kForeignStreet;
    if (has_surname_shape(s))
        info.flags |= kSurnameShape;
    // Every stop stem has at least five letters, so a shorter word could never match, and this
    // check also makes sure s[1] exists for the bucket index. Institution words already hold both
    // flags the stems would add.
    if (s.size() < 5 || (info.flags & kInstitutionWord))
        return info;
    // Compares only the stems in the word's two-letter bucket. A prefix match marks the word
    // whatever follows, so "sirketimiz" is caught through "sirket".
    for (const std::string_view stem : stems_by_start()[(s[0] & 31) * 32 + (s[1] & 31)]) {
        if (s.size() >= stem.size() && s.substr(0, stem.size()) == stem) {
            info.flags |= kStopWord | kInstitutionWord;
            break;
        }
    }
    return info;
}

// Texts repeat their words, and the dictionary lookup with its ending rules costs far more
// than a word's scan: recent answers are kept per thread, one slot per hash.
struct CachedWord {
    // Holds the word's bytes, compared again on lookup so that another word mapped to the same
    // slot is not mistaken for this one.
    char skel[24];
    // Real sizes stop at 24, the size of skel, so 0xFF can never be a real size.
    std::uint8_t size = 0xFF; // 0xFF: empty
    WordInfo info;
};

} // namespace

// Hashes s, then goes through the cache.
WordInfo word_info(std::string_view s)
{
    return word_info(s, skeleton_hash(s));
}

// Works as a direct-mapped cache. h & 8191 picks one slot, a hit needs the same size and
// same_skeleton, and a miss recomputes and overwrites the slot. Words longer than 24 bytes never
// enter the cache and are computed on every call. Each thread has its own array, so threads
// neither share nor see each other's entries.
WordInfo word_info(std::string_view s, std::uint32_t h)
{
    if (s.size() > sizeof CachedWord::skel)
        return compute_word_info(s);
    thread_local std::array<CachedWord, 8192> cache {};
    CachedWord& slot = cache[h & (cache.size() - 1)];
    if (slot.size == s.size() && same_skeleton(std::string_view(slot.skel, slot.size), s))
        return slot.info;
    slot.info = compute_word_info(s);
    // The copy fits, because s.size() ≤ 24 was checked above, and the size byte holds that length
    // exactly.
    std::copy(s.begin(), s.end(), slot.skel);
    slot.size = static_cast<std::uint8_t>(s.size());
    return slot.info;
}

namespace {

// Builds an 8192-bit filter over keyword hashes: the word index is (k >> 5) & 255 and the bit is k
// & 31. A clear bit proves that a word is not a keyword, while a set bit can come from another
// keyword with a colliding hash, so a full lookup must follow.
const std::array<std::uint32_t, 256>& keyword_bits()
{
    static const auto bits = [] {
        std::array<std::uint32_t, 256> b {};
        for (const auto& entry : keywords()) {
            const std::uint32_t k = skeleton_hash(entry.first);
            b[(k >> 5) & (b.size() - 1)] |= 1u << (k & 31);
        }
        return b;
    }();
    return bits;
}

// Uses the same scheme for given names with 1024 words (32,768 bits), so fewer hashes collide.
const std::array<std::uint32_t, 1024>& given_bits()
{
    static const auto given = [] {
        std::array<std::uint32_t, 1024> bits {};
        for (const std::string_view w : given_names()) {
            const std::uint32_t g = skeleton_hash(w);
            bits[(g >> 5) & (bits.size() - 1)] |= 1u << (g & 31);
        }
        return bits;
    }();
    return given;
}

} // namespace

// Bundles the two filters above with proper_filter's, each as a data pointer plus a word count.
// proper_filter reports its size through the reference argument. The keyword and given-name arrays
// are function-local statics, so their pointers stay valid for the program's life.
HashFilters make_hash_filters()
{
    std::size_t proper_words = 0;
    const std::uint32_t* proper = proper_filter(proper_words);
    return HashFilters { keyword_bits().data(), static_cast<std::uint32_t>(keyword_bits().size()), given_bits().data(),
        static_cast<std::uint32_t>(given_bits().size()), proper, static_cast<std::uint32_t>(proper_words) };
}

// Writes up to two candidate stem lengths into out and returns how many, so both readings of an
// ambiguous suffix can be tried. Each candidate keeps at least three letters and must fit the
// ending's vowel or consonant rule. Example "aysenin": "in" after the consonant 'n' gives 5
// ("aysen"), and "nin" after the vowel 'e' gives 4 ("ayse"), so the count is 2.
std::size_t name_stem_lengths(std::string_view s, std::size_t (&out)[2])
{
    const std::size_t n = s.size();
    // A word this prefilter rejects gets no candidates.
    if (!may_end_in_name_ending(s))
        return 0;
    // Skeletons have no ı, ö or ü, so these five letters cover every vowel.
    const auto vowel = [](char c) { return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u'; };
    const auto ends = [&](std::string_view e) { return s.ends_with(e); };
    std::size_t count = 0;
    // The stem keeps at least three letters and ends in a vowel or a consonant as the ending asks.
    const auto add = [&](std::size_t k, bool after_vowel) {
        // n − k ≥ 3 also keeps index n − k − 1 inside the word.
        if (n - k >= 3 && vowel(s[n - k - 1]) == after_vowel)
            out[count++] = n - k;
    };
    const char c = s[n - 1];
    // Example "erolun": it ends in "un" and s[3] = 'l' is a consonant, so the stem "erol" (4) is
    // offered, while "nun" does not match.
    if (c == 'n') { // genitive: "ayşe-nin", "nazlı-nın"; "erol-un", "serkan-ın"
        if (ends("in") || ends("un"))
            add(2, false);
        if (ends("nin") || ends("nun"))
            add(3, true);
    } else if (c == 'm') { // endearment: "eda-cım", "ayşe-ciğim"
        // Example "edacim": "cim" follows the vowel 'a', so the stem "eda" (3) is offered.
        if (ends("cigim") || ends("cugum"))
            add(5, true);
        else if (ends("cim") || ends("cum"))
            add(3, true);
    } else if (vowel(c)) { // "nazlı-ya", "ayşe-yi", "ayşe-yle"
        // Example "nazliya": there is no "yla" or "yle", s[5] is 'y' and the stem "nazli" ends in
        // a vowel, so 5 is offered.
        if (ends("yla") || ends("yle"))
            add(3, true);
        else if (s[n - 2] == 'y')
            add(2, true);
    }
    return count;
}

// An ending counts only with at least three letters before it: "petrovic" qualifies (8 > 4 + 2),
// while "ic" needs a word of five or more letters.
bool has_surname_shape(std::string_view skel)
{
    static constexpr std::string_view kEndings[] = { "oglu", "ova", "eva", "ovna", "evna", "enko", "ovic", "evic",
        "ski", "sky", "yan", "ian", "escu", "ides", "opoulos", "shvili", "dze", "ic" };
    for (const std::string_view e : kEndings)
        if (skel.size() > e.size() + 2 && skel.ends_with(e))
            return true;
    return false;
}

// Goes through word_info, so the answer is cached along with the word's other flags.
bool role_needs_capital(std::string_view s)
{
    return (word_info(s).flags & kNeedsCapital) != 0;
}

// Compound endings need at least two letters in front of them: "weg" alone fails, "hauptweg"
// passes. The last-letter test rejects most words before ends_with runs, and the English words
// count only as whole words.
bool is_foreign_street(std::string_view skel)
{
    // "Karl-Marx-Straße" (ß has no skeleton letter), "Hauptstrasse", "Baker Street".
    // Dutch too: "Keizersgracht", "Vondelstraat", "Oranjelaan".
    static constexpr std::string_view kEndings[] = { "strasse", "strae", "weg", "allee", "platz", "gasse", "straat",
        "gracht", "laan", "plein" };
    if (skel.empty())
        return false;
    for (const std::string_view e : kEndings)
        if (e.back() == skel.back() && skel.size() > e.size() + 1 && skel.ends_with(e))
            return true;
    return skel == "street" || skel == "avenue" || skel == "road" || skel == "lane" || skel == "boulevard";
}

// Hashes s, then looks the word up in the WordTable.
Keyword lookup_keyword(std::string_view s)
{
    return lookup_keyword(s, skeleton_hash(s));
}

// Unlike keyword_of, finds the entry through the hash and same_skeleton, and returns Keyword::None
// only when the word is not in the table at all.
Keyword lookup_keyword(std::string_view s, std::uint32_t h)
{
    const WordInfo* found = all_words().find(s, h);
    return found ? found->keyword : Keyword::None;
}

// An empty word is never a keyword; any other word goes to the shape test.
bool may_be_keyword(std::string_view s)
{
    return !s.empty() && may_be_keyword_shape(s.front(), s.back(), s.size());
}

// Can give false positives, because the first and last letter may come from two different keywords
// of the same length, but never rejects an actual keyword. Example "vkn": 'v' and 'n' both have
// bit 3 set by "vkn" itself.
bool may_be_keyword_shape(char first, char last, std::size_t length)
{
    const KeywordShapes& shapes = keyword_shapes();
    const std::uint32_t bit = 1u << std::min<std::size_t>(length, 31);
    // Bytes above 0x7F fold onto ASCII slots through & 0x7F, which can only add false positives.
    return (shapes.first[static_cast<unsigned char>(first) & 0x7F] & bit)
        && (shapes.last[static_cast<unsigned char>(last) & 0x7F] & bit);
}

} // namespace saklavar::mask
