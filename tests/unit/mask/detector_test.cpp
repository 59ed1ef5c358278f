#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "detector.h"

using namespace saklavar::mask;

namespace {

using Found = std::vector<std::pair<std::string, std::string>>; // type, matched text

Found found_in(const std::string& text, TypeSet types = TypeSet::defaults())
{
    Found out;
    for (const Span& s : find_entities(text, types))
        out.emplace_back(std::string(type_name(s.type)), text.substr(s.begin, s.end - s.begin));
    return out;
}

struct Case {
    const char* text;
    Found expected;
};

void expect_cases(const std::vector<Case>& cases, TypeSet types = TypeSet::defaults())
{
    for (const Case& c : cases)
        EXPECT_EQ(found_in(c.text, types), c.expected) << c.text;
}

} // namespace

TEST(Detector, finds_validated_identifiers_wherever_they_stand)
{
    expect_cases({
        { "TC kimlik no 12345678950 olan kişi", { { "TCKN", "12345678950" } } },
        { "(12345678950)", { { "TCKN", "12345678950" } } },
        { "Hesap: TR33 0006 1005 1978 6457 8413 26.", { { "IBAN", "TR33 0006 1005 1978 6457 8413 26" } } },
        { "IBAN TR330006100519786457841326 hesabına", { { "IBAN", "TR330006100519786457841326" } } },
        { "DE89 3704 0044 0532 0130 00 numaralı Alman hesabı",
            { { "IBAN", "DE89 3704 0044 0532 0130 00" } } },
        { "kart 4111 1111 1111 1111 ile", { { "KART", "4111 1111 1111 1111" } } },
        { "kart 5555-5555-5555-4444 ile", { { "KART", "5555-5555-5555-4444" } } },
        { "kart 378282246310005 ile", { { "KART", "378282246310005" } } },
        { "Amex 3782 822463 10005 ile", { { "KART", "3782 822463 10005" } } },
        { "posta: ahmet.yilmaz@ornek.com.tr.", { { "EPOSTA", "ahmet.yilmaz@ornek.com.tr" } } },
        { "<Gongor.Ozbir@hotmail.com>", { { "EPOSTA", "Gongor.Ozbir@hotmail.com" } } },
    });
}

TEST(Detector, finds_turkish_phone_numbers_in_their_common_writings)
{
    const char* numbers[] = {
        "0532 123 45 67",
        "0532 123 4567",
        "+90 532 123 45 67",
        "+90 (532) 123 45 67",
        "+905321234567",
        "0090 532 123 45 67",
        "(0532) 123 45 67",
        "0 (532) 123-45-67",
        "0532.123.45.67",
        "0532-123-45-67",
        "05321234567",
        "532 123 45 67",
        "(0212) 555 12 34",
        "0212 555 12 34",
        "+90 312 444 55 66",
        "0850 222 33 44",
    };
    for (const char* number : numbers) {
        const std::string text = std::string("Bana ") + number + " numarasından ulaşın.";
        EXPECT_EQ(found_in(text), (Found { { "TELEFON", number } })) << text;
    }
}

TEST(Detector, finds_labelled_identifiers_only_next_to_their_labels)
{
    expect_cases({
        { "VKN: 1234567890", { { "VKN", "1234567890" } } },
        { "Kadıköy Vergi Dairesi, vergi no 9876543217.", { { "VKN", "9876543217" } } },
        { "sipariş 1234567890 gönderildi", {} },
        { "VKN: 9876543210", {} }, // check digit wrong
        { "34 ABC 123 plakalı araç", { { "PLAKA", "34 ABC 123" } } },
        { "aracın plakası 06 A 1234 idi", { { "PLAKA", "06 A 1234" } } },
        { "plaka: 35AB1234", { { "PLAKA", "35AB1234" } } },
        { "34 A 1234 kişi", {} }, // one letter: only next to a plate or vehicle word
        { "plaka 99 ABC 123", {} }, // there is no province 99
        { "MERSİS No: 0123456789012345", { { "MERSIS", "0123456789012345" } } },
        { "Mersis numarası 0123-4567-8901-2345", { { "MERSIS", "0123-4567-8901-2345" } } },
        { "Pasaport No: U12345678", { { "PASAPORT", "U12345678" } } },
        { "doğum tarihi 12.03.1985 olan", { { "DOGUM_TARIHI", "12.03.1985" } } },
        { "D.T.: 01/01/1970", { { "DOGUM_TARIHI", "01/01/1970" } } },
        { "1 Mart 1985 doğumlu", { { "DOGUM_TARIHI", "1 Mart 1985" } } },
        { "12.03.2023 tarihli dilekçe", {} },
    });
}

TEST(Detector, finds_people_by_labels_lexicon_and_honorifics)
{
    expect_cases({
        { "DAVACI : Ahmet YILMAZ", { { "KISI", "Ahmet YILMAZ" } } },
        { "DAVALI: KARTALOĞLU", { { "KISI", "KARTALOĞLU" } } },
        { "VEKİLİ : Av. Zeynep Kaya", { { "KISI", "Zeynep Kaya" } } },
        { "tanık Lamih Basmacı dinlendi", { { "KISI", "Lamih Basmacı" } } },
        { "bu konuda Mehmet Öztürk ile görüşüldü", { { "KISI", "Mehmet Öztürk" } } },
        { "AYŞE NUR DEMİR dilekçe verdi", { { "KISI", "AYŞE NUR DEMİR" } } },
        { "Ahmet Yılmaz'a tebligat yapıldı", { { "KISI", "Ahmet Yılmaz" } } },
        { "ödeme Ankara'ya değil Ahmet’e yapıldı", { { "KISI", "Ahmet" } } },
        { "Feriha Hanım ve Daver Bey geldi", { { "KISI", "Feriha" }, { "KISI", "Daver" } } },
        { "Sayın Merih Öztonga,", { { "KISI", "Merih Öztonga" } } },
    });
}

TEST(Detector, finds_addresses_up_to_the_province)
{
    expect_cases({
        { "Adres: Atatürk Mah. Gül Sok. No: 12 D: 5 Kadıköy/İSTANBUL adresinde",
            { { "ADRES", "Atatürk Mah. Gül Sok. No: 12 D: 5 Kadıköy/İSTANBUL" } } },
        { "19 Mayıs Mahallesi Bağdat Caddesi No:5 Kat:3 Daire:7 Kadıköy / İstanbul'da oturur",
            { { "ADRES", "19 Mayıs Mahallesi Bağdat Caddesi No:5 Kat:3 Daire:7 Kadıköy / İstanbul" } } },
        { "Bahçe Sokak 15b Apt. 214 Çankaya/Ankara",
            { { "ADRES", "Bahçe Sokak 15b Apt. 214 Çankaya/Ankara" } } },
    });
}

TEST(Detector, leaves_amounts_law_numbers_and_institutions_alone)
{
    expect_cases({
        { "40.511,50 TL alacak", {} },
        { "12345678950 TL ödeme", {} },
        { "₺ 4111 1111 1111 1111", {} },
        { "6100 sayılı Hukuk Muhakemeleri Kanunu m. 119", {} },
        { "5237 sayılı Türk Ceza Kanunu'nun 142/1-b maddesi", {} },
        { "İstanbul Anadolu 5. Asliye Hukuk Mahkemesi", {} },
        { "T.C. ANKARA BATI CUMHURİYET BAŞSAVCILIĞI'NA", {} },
        { "Yargıtay 3. Hukuk Dairesi kararı", {} },
        { "444 1 234 numaralı çağrı merkezi", {} },
        { "0444 123 45 67", {} },
        { "5.321.234.567 adet", {} },
        { "123456789501 numaralı dosya", {} }, // a TCKN inside a longer run of digits
        { "A12345678950 kodlu ürün", {} },
        { "Yıldız Gıda San. ve Tic. A.Ş. davalıdır", {} },
        { "Sayın Mahkeme,", {} },
        { "Deniz kenarında oturur.", {} },
        { "5 Kasım 2023 tarihinde", {} },
        { "Ankara'da görüşüldü", {} },
    });
}

TEST(Detector, keeps_case_file_numbers_unless_asked_for)
{
    const char* text = "2023/1234 Esas ve Karar No: 2024/55 sayılı dosya";
    EXPECT_EQ(found_in(text), Found {});
    EXPECT_EQ(
        found_in(text, TypeSet::all()), (Found { { "DOSYA_NO", "2023/1234" }, { "DOSYA_NO", "2024/55" } }));
}

TEST(Detector, reports_only_the_requested_types)
{
    const char* text = "Ahmet Yılmaz, TCKN 12345678950, tel 0532 123 45 67";
    EXPECT_EQ(found_in(text, TypeSet::none().add(EntityType::TCKN)), (Found { { "TCKN", "12345678950" } }));
    EXPECT_EQ(found_in(text, TypeSet::none()), Found {});
}

TEST(Detector, settles_overlaps_by_the_longest_span)
{
    // The street's name holds a given name; the address wins over the person.
    EXPECT_EQ(found_in("Yunus Emre Sokak No: 3 Bornova/İzmir"),
        (Found { { "ADRES", "Yunus Emre Sokak No: 3 Bornova/İzmir" } }));
    // The local part of the address holds a name; the e-mail wins.
    EXPECT_EQ(found_in("yazın: Halil.Limoncuoglu64@gmail.com"),
        (Found { { "EPOSTA", "Halil.Limoncuoglu64@gmail.com" } }));
}

// Failure kinds met on real legal text; the full documents are in tests/mask_eval/development.
TEST(Detector, reads_identifiers_as_real_documents_write_them)
{
    expect_cases({
        // A passport word anywhere in the sentence, before or after the number.
        { "Olga Smirnova pasaportuyla (U40992163) kimliğini ispat etti.",
            { { "KISI", "Olga Smirnova" }, { "PASAPORT", "U40992163" } } },
        { "Eşi kimliğini U72381422 numaralı pasaportla ispatladı.", { { "PASAPORT", "U72381422" } } },
        { "Çocukların pasaportları (U51422209, U20276448) eklidir.",
            { { "PASAPORT", "U51422209" }, { "PASAPORT", "U20276448" } } },
        // Without one, letters and digits stay as they are; the word does not reach the next sentence.
        { "Sipariş U72381422 teslim edildi.", {} },
        { "Eski pasaportu kayboldu, yenisi alındı. Sonra sipariş U72381422 teslim edildi.", {} },
        // Phones: the bracket only when it closes inside the number; a spaced dash.
        { "telefonu (0532 604 19 77), diğer", { { "TELEFON", "0532 604 19 77" } } },
        { "Tel (0532) 604 19 77", { { "TELEFON", "(0532) 604 19 77" } } },
        { "numarası 0 532 - 604 19 78.", { { "TELEFON", "0 532 - 604 19 78" } } },
        // IBAN and TCKN wrapped onto an indented line or written with dashes.
        { "IBAN: TR37 0062 2030 1289\n      1614 3361 43\nDavalı", { { "IBAN", "TR37 0062 2030 1289\n      1614 3361 43" } } },
        { "hesabı TR36-0064-5003-0606-7203-6190-19 olarak", { { "IBAN", "TR36-0064-5003-0606-7203-6190-19" } } },
        { "Kimlik No: 1830166\n      1332, ayrıca", { { "TCKN", "1830166\n      1332" } } },
        { "kimlik numarası 286-091-390-20 olarak", { { "TCKN", "286-091-390-20" } } },
        { "kimlik numarası 286-091-390-21 olarak", {} },
    });
}

TEST(Detector, tells_people_from_headings_places_and_each_other)
{
    expect_cases({
        // Ordinary words in capitals are headings, even after a role word.
        { "MAL PAYLAŞIMI\nESASTAN REDDİNE\nALACAĞIN TUTARI\nTAAHHÜT EDEN\nTANIK BEYANI\n", {} },
        { "KAZANIN OLUŞ ŞEKLİ: kaza sabah oldu.", {} },
        // Places and institutions named after people.
        { "Hasta Sadi Konuk Eğitim ve Araştırma Hastanesi'ne getirildi.", {} },
        { "Taraflar Sabiha Gökçen Havalimanı yakınında yaşadı.", {} },
        { "Çocuk Şehit Mustafa Kaya İlkokulu öğrencisidir.", {} },
        { "Olay Fatih Sultan Mehmet Köprüsü çıkışında oldu.", {} },
        // People next to each other are two people.
        { "Taraflar: Seda Nur Altun Kenan Ağca", { { "KISI", "Seda Nur Altun" }, { "KISI", "Kenan Ağca" } } },
        { "Ahmet Serkan Bulut  Olga Smirnova", { { "KISI", "Ahmet Serkan Bulut" }, { "KISI", "Olga Smirnova" } } },
        // Foreign names by shape and context; parents' names.
        { "Mohammad Khaled Al-Hamwi (Suriye uyruklu) geldi.", { { "KISI", "Mohammad Khaled Al-Hamwi" } } },
        { "Hasta Ramazan Eroğlu (Ramazan ve Zeliha oğlu)",
            { { "KISI", "Ramazan Eroğlu" }, { "KISI", "Ramazan" }, { "KISI", "Zeliha" } } },
        // Lower-case names in informal text, and a person named earlier.
        { "ben gülizar demirkol, eşim ahmet yılmaz ile geldim. ahmet artık gelmiyor.",
            { { "KISI", "gülizar demirkol" }, { "KISI", "ahmet yılmaz" }, { "KISI", "ahmet" } } },
        { "kayınvalidem ayşe hanım da burada, zafer beyle konuştum.", { { "KISI", "ayşe" }, { "KISI", "zafer" } } },
        { "deniz kenarında umut ettik.", {} },
        { "Davalı Oğuz Kağan Sarıoğlu geldi. Sarıoğlu, konutu satmıştır.",
            { { "KISI", "Oğuz Kağan Sarıoğlu" }, { "KISI", "Sarıoğlu" } } },
    });
}

TEST(Detector, finds_numbered_informal_and_foreign_addresses)
{
    expect_cases({
        { "ADRES : Bahçelievler Mah. 7. Cadde No: 31/4 Çankaya/ANKARA\n",
            { { "ADRES", "Bahçelievler Mah. 7. Cadde No: 31/4 Çankaya/ANKARA" } } },
        { "adresimiz bahçelievler mah. 45. sokak no 12 daire 3 Çankaya/Ankara. gelin",
            { { "ADRES", "bahçelievler mah. 45. sokak no 12 daire 3 Çankaya/Ankara" } } },
        { "Almanya'daki adresi: Karl-Marx-Straße 112, 12043 Berlin\n",
            { { "ADRES", "Karl-Marx-Straße 112, 12043 Berlin" } } },
    }, TypeSet::none().add(EntityType::ADRES));
}

TEST(Detector, reads_birth_dates_as_indictments_tables_and_messages_write_them)
{
    expect_cases({
        // The place of birth between the date and "doğumlu", and the abbreviation "d.lu".
        { "Ali ve Fatma oğlu, 12/05/1987 Malatya doğumlu", { { "DOGUM_TARIHI", "12/05/1987" } } },
        { "Hasan oğlu, 1990 Sivas/Merkez doğumlu", { { "DOGUM_TARIHI", "1990" } } },
        { "sanık 03.09.1991 d.lu olup", { { "DOGUM_TARIHI", "03.09.1991" } } },
        { "12 Mart 1985'te Kars'ta doğan davacı", { { "DOGUM_TARIHI", "12 Mart 1985" } } },
        { "12.03.2024 tarihinde Ankara'da yapılan toplantı", {} },
        // "doğumlu" labels what stands before it, not the next date.
        { "Nazmiye kızı, 1991 doğumlu\nSUÇ TARİHİ\t: 14/02/2024\n", { { "DOGUM_TARIHI", "1991" } } },
        // A label whose sentence went on does not reach a date on the next line; a bare label does.
        { "doğum tarihini de yazdı, sonra gitti\n14.10.2023 günü gelin", {} },
        // A question for the date is answered on the next line, as in a chat.
        { "[09.06.2024 10:09] Av. Ceren Tuna: doğum tarihini de yazar mısınız\n"
          "[09.06.2024 10:11] Ferhat Özkaya: 14.10.1990\n",
            { { "DOGUM_TARIHI", "14.10.1990" } } },
        { "Doğum Tarihi:\n21.07.1969\n", { { "DOGUM_TARIHI", "21.07.1969" } } },
        // A date with a time is a timestamp, even right after a birth label.
        { "doğum tarihi [09.06.2024 10:11] yazdı", {} },
        // Shortened labels, "(d. …)", "doğ.", "doğum tarihli", German, a two-digit year under a label.
        { "D. Tarihi: 12.03.1985\nD.Tarihi: 13.03.1985\nDoğ. Tar.: 14.03.1985\n",
            { { "DOGUM_TARIHI", "12.03.1985" }, { "DOGUM_TARIHI", "13.03.1985" }, { "DOGUM_TARIHI", "14.03.1985" } } },
        { "Müvekkil (d. 16.03.1985) ile sanık Ali Kaya (d. 1979) hazır.",
            { { "DOGUM_TARIHI", "16.03.1985" }, { "DOGUM_TARIHI", "1979" } } },
        { "1980 doğ. Ahmet, 17.03.1985 doğum tarihli müvekkil, geboren am 20.03.1985 in Berlin",
            { { "DOGUM_TARIHI", "1980" }, { "DOGUM_TARIHI", "17.03.1985" }, { "DOGUM_TARIHI", "20.03.1985" } } },
        { "Doğum tarihi: 21.3.85\nOlay: 21.3.85\n", { { "DOGUM_TARIHI", "21.3.85" } } },
        { "(2024 yılı) ve 2023, d. bölüm", {} },
    }, TypeSet::none().add(EntityType::DOGUM_TARIHI));
}

TEST(Detector, a_table_header_speaks_for_its_column)
{
    const char* table = "Adı Soyadı\tT.C. Kimlik No\tDoğum Tarihi\tOlay Tarihi\n"
                        "Cennet Yurt\t91948219968\t02.11.1975\t10.01.2024\n"
                        "Erol Bahadır\t45181909322\t17.04.1980\t11.01.2024\n"
                        "\n"
                        "Toplantı 05.05.1990 günü yapıldı.\n";
    expect_cases({
        { table,
            { { "KISI", "Cennet Yurt" }, { "TCKN", "91948219968" }, { "DOGUM_TARIHI", "02.11.1975" },
                { "KISI", "Erol Bahadır" }, { "TCKN", "45181909322" }, { "DOGUM_TARIHI", "17.04.1980" } } },
        // Pipes separate cells too; a plate and a passport under their headers.
        { "| Sürücü | Plaka | Pasaport |\n| Ivan Petrov | 34 KLM 482 | 725183946 |\n",
            { { "KISI", "Ivan Petrov" }, { "PLAKA", "34 KLM 482" }, { "PASAPORT", "725183946" } } },
        // Cells lined up with spaces in plain text.
        { "Adı Soyadı      Doğum Tarihi    Olay Tarihi\nCennet Yurt     02.11.1975      10.01.2024\n",
            { { "KISI", "Cennet Yurt" }, { "DOGUM_TARIHI", "02.11.1975" } } },
        // Labelled lines ("KEY<TAB>: value") are no table header.
        { "Doğum Tarihi\t: 21.07.1969\nOlay Tarihi\t: 14.02.2024\n", { { "DOGUM_TARIHI", "21.07.1969" } } },
    });
}

TEST(Detector, finds_people_after_kin_words_and_keeps_capital_headings_out)
{
    expect_cases({
        { "Ben size ablam Irmak'ın davası için geldim.", { { "KISI", "Irmak" } } },
        { "eşim Gündüz Sarı eve gelmiyor", { { "KISI", "Gündüz Sarı" } } },
        { "annem de geldi.", {} },
        // A line of capitals without a given name is a heading, with or without a colon.
        { "ARABULUCULUK ANLAŞMA BELGESİ\n\nTaraflar geldi.", {} },
        { "KARŞI TARAF BEYANLARI:\nKabul etmiyoruz.", {} },
        // A line of capitals with a given name is a signature.
        { "Saygılarımla\nNEVRA KOÇAK\n", { { "KISI", "NEVRA KOÇAK" } } },
        // A surname that looks like the head of a place's name, right after a role label.
        { "DAVACI\t: Cennet Yurt\n", { { "KISI", "Cennet Yurt" } } },
        { "İfade veren\tŞüpheli\tMüdafi\tZabıt Katibi\nGülay Sönmez\tBerkay Aslan\tKaan Özdemir\tDerya Kalkan\n",
            { { "KISI", "Gülay Sönmez" }, { "KISI", "Berkay Aslan" }, { "KISI", "Kaan Özdemir" },
                { "KISI", "Derya Kalkan" } } },
    }, TypeSet::none().add(EntityType::KISI));
}

TEST(Detector, reads_addresses_as_deeds_letterheads_and_messages_write_them)
{
    expect_cases({
        // The province and district named first, as deeds and judgments do.
        { "Taraflar Ankara ili, Çankaya ilçesi, Kavaklıdere Mahallesi, Tunalı Hilmi Caddesi, No: 88/4 adresinde.",
            { { "ADRES", "Ankara ili, Çankaya ilçesi, Kavaklıdere Mahallesi, Tunalı Hilmi Caddesi, No: 88/4" } } },
        // A letterhead puts the district and province on the next line.
        { "Av. Ahmet Yılmaz\nKocatepe Mah. Mithatpaşa Cad. No: 14/6\nÇankaya / ANKARA\n",
            { { "ADRES", "Kocatepe Mah. Mithatpaşa Cad. No: 14/6\nÇankaya / ANKARA" } } },
        { "Kocatepe Mah. Mithatpaşa Cad. No: 14/6\nDavalı gelmedi.\n",
            { { "ADRES", "Kocatepe Mah. Mithatpaşa Cad. No: 14/6" } } },
        // The labels of an address are not the street's name.
        { "İkamet Adresi Kocatepe Mah. Mithatpaşa Cad. No: 14/6 Çankaya/Ankara",
            { { "ADRES", "Kocatepe Mah. Mithatpaşa Cad. No: 14/6 Çankaya/Ankara" } } },
        { "Adres: Kocatepe Mah. Mithatpaşa Cad. No: 14/6\nKızılay/Çankaya/ANKARA\n",
            { { "ADRES", "Kocatepe Mah. Mithatpaşa Cad. No: 14/6\nKızılay/Çankaya/ANKARA" } } },
        // A common word that opens the sentence is not the street's name.
        { "Tanık geldi. Olay Bağdat Caddesi üzerinde oldu.", { { "ADRES", "Bağdat Caddesi" } } },
        // After an address label the address starts at the next word, with or without a street
        // word, when it names a street, a district or a province.
        { "Adres: Moda, Kadıköy/İstanbul\nAdres: Bilinmiyor\n", { { "ADRES", "Moda, Kadıköy/İstanbul" } } },
        { "Adres: Şehit Piyade Er Mehmet Acar Sok. No: 4 Serdivan/SAKARYA\n",
            { { "ADRES", "Şehit Piyade Er Mehmet Acar Sok. No: 4 Serdivan/SAKARYA" } } },
        { "Adresi: Çamlıca Sitesi B Blok D:5 Üsküdar/İstanbul\n",
            { { "ADRES", "Çamlıca Sitesi B Blok D:5 Üsküdar/İstanbul" } } },
        // The central district after its province.
        { "Ziraat Mahallesi Cemal Gürsel Caddesi No: 3/1 Kırklareli Merkez adresinde",
            { { "ADRES", "Ziraat Mahallesi Cemal Gürsel Caddesi No: 3/1 Kırklareli Merkez" } } },
        // Lower case: a street's name before its word, the district and the province.
        { "ev adresim: karşıyaka mah. 1712 sk no:8 d:2 Karşıyaka izmir",
            { { "ADRES", "karşıyaka mah. 1712 sk no:8 d:2 Karşıyaka izmir" } } },
        { "adresimiz merkezefendi mah. cevizlibağ cad. no 14 bekliyoruz",
            { { "ADRES", "merkezefendi mah. cevizlibağ cad. no 14" } } },
    }, TypeSet::none().add(EntityType::ADRES));
    // A neighbourhood written with its ending is no person.
    expect_cases({ { "Atatürk Mahallesinde oturan davalı gelmedi.", {} } }, TypeSet::none().add(EntityType::KISI));
}

TEST(Detector, leaves_titles_relations_and_stacked_endings_out_of_names)
{
    expect_cases({
        // Titles and trades before or after a name.
        { "Keşifte Muhtar Kâmil Ersoy hazırdı.", { { "KISI", "Kâmil Ersoy" } } },
        { "okulundan Nevin Öğretmen da yazdı", { { "KISI", "Nevin" } } },
        { "Müdür Bey yarın gelecek.", {} },
        // Ordinary words with stacked endings are no names ("tanık-lar-ımız", "teyze-m-in").
        { "3. Tanıklarımız Mahmut Baysal ve Dilara Eken geldi.", { { "KISI", "Mahmut Baysal" }, { "KISI", "Dilara Eken" } } },
        { "Kardeşlerim Ahmet Tekbaş ve Fikret Tekbaş ile görüştüm.",
            { { "KISI", "Ahmet Tekbaş" }, { "KISI", "Fikret Tekbaş" } } },
        { "vefat etti. Teyzemin kızı Sibel Aktan da geldi.", { { "KISI", "Sibel Aktan" } } },
        { "Geçmiş Olsun Dileklerimle\nKısa Kararın Açıklanması\nGerekçeli Karar Yazılması Bekleniyor\n", {} },
        // An ordinary word with an ending before a given name is no part of it, also without
        // Turkish letters.
        { "Yazdım. Cocugum Cagri okula gidiyor. Komşumuzun Kerem'i de gelir.",
            { { "KISI", "Cagri" }, { "KISI", "Kerem" } } },
        // A month is a date's only next to a day or a year, not before a register number.
        { "ÜYE\t\t: Nilüfer Ocak 40215\n", { { "KISI", "Nilüfer Ocak" } } },
    }, TypeSet::none().add(EntityType::KISI));
}

TEST(Detector, tells_people_from_brands_feasts_landmarks_and_finds_chat_speakers)
{
    expect_cases({
        { "Kaza, davacının Renault Clio marka aracı ile Ford Transit marka kamyonet arasında olmuştur.", {} },
        { "Ödeme Garanti BBVA hesabından yapılmış, telefon Apple Store mağazasından alınmıştır.", {} },
        { "Müvekkil Kurban Bayramı tatilinde, olay Ramazan Bayramı arifesinde oldu.", {} },
        { "Olay Kadıköy Boğa Heykeli önünde meydana gelmiştir.", {} },
        // A surname and a given name that are also words for feasts stay names.
        { "tanık Ercan Bayram, bilirkişi incelemesi", { { "KISI", "Ercan Bayram" } } },
        // Who writes in a chat export, even with a lone given name after the time stamp.
        { "12.03.24, 21:15 - Umut: tamam\n12.03.24, 21:16 - Deniz Yalçın: görüşürüz\n",
            { { "KISI", "Umut" }, { "KISI", "Deniz Yalçın" } } },
        { "Umut: yarın geliyorum\n", { { "KISI", "Umut" } } },
        { "Gönderen: info@ornek.com\nClaimant: Bosphorus Ltd.\n", {} },
    }, TypeSet::none().add(EntityType::KISI));
}

TEST(Detector, reads_given_names_in_lower_case_and_alone_when_they_are_rarely_words)
{
    expect_cases({
        // The ordinary sense of these names is archaic or rare: in a chat they are the names.
        { "hakan ile görüştün mü", { { "KISI", "hakan" } } },
        { "kemal'in annesi geldi, hülya teyze de bilsin", { { "KISI", "kemal" }, { "KISI", "hülya" } } },
        // Everyday words that are also names stay words, unless an apostrophe marks them as names.
        { "umut ediyorum, dilek tuttum, veli toplantısı var", {} },
        { "umut'la konuştum, deniz'e söyle. Umut'un annesi geldi.",
            { { "KISI", "umut" }, { "KISI", "deniz" }, { "KISI", "Umut" } } },
        // A lone given name opening a sentence counts when it is nothing but a name.
        { "Mirasçılar: Ayten, Nermin ve Kadir.", { { "KISI", "Ayten" }, { "KISI", "Nermin" }, { "KISI", "Kadir" } } },
        { "Umut, hepimizin ortak duygusudur.", {} },
        // Academic titles are no names.
        { "Bilirkişi Dr. Öğr. Üyesi Sena Kalkan görüş bildirmiştir.", { { "KISI", "Sena Kalkan" } } },
    }, TypeSet::none().add(EntityType::KISI));
}

TEST(Detector, finds_plates_by_their_shape_and_in_lower_case_next_to_the_plate_word)
{
    expect_cases({
        // Groups apart and two or three letters: a plate wherever it stands.
        { "Müvekkilin aracı, 12.05.2023 tarihinde saat 14.30 sularında Ankara yolu üzerinde seyir halindeyken "
          "06 ABC 123 ile çarpışmıştır.",
            { { "PLAKA", "06 ABC 123" } } },
        // Lower case and compact writings need the plate word.
        { "Davalıya ait 34 ab 1234 plakalı araç", { { "PLAKA", "34 ab 1234" } } },
        { "abi plaka 34abc123 not al", { { "PLAKA", "34abc123" } } },
        { "kod 34abc123 ve 34 ab 1234", {} },
        // Court and unit abbreviations are no plate letters; neither is a case number.
        { "Yargıtay 12 HD 2019 tarihli kararı, 25 MB 512 dosya, 15 ABC 2019/44 sayılı", {} },
        { "Not: 06 A 1234", {} },
    }, TypeSet::none().add(EntityType::PLAKA));
}

TEST(Detector, finds_passports_written_loosely_next_to_the_passport_word)
{
    expect_cases({
        { "pasaport no u12345678", { { "PASAPORT", "u12345678" } } },
        { "Kimliğini pasaport U 1234567 ile, eşi pasaport no: U-12345678 ile ispat etti.",
            { { "PASAPORT", "U 1234567" }, { "PASAPORT", "U-12345678" } } },
        { "Müvekkil 751234567 numaralı pasaportla giriş yaptı.", { { "PASAPORT", "751234567" } } },
        // Without the passport word in the sentence a number is left alone.
        { "Sipariş 751234567 numaralı. Kod u12345678. Sonra pasaportunu kaybetti.", {} },
    }, TypeSet::none().add(EntityType::PASAPORT));
}

TEST(Detector, reads_labels_of_forms_and_tells_them_from_nouns_of_a_sentence)
{
    expect_cases({
        // Labels of notices, minutes and letters.
        { "İHTAR EDEN\t: Hatip Görmez\n", { { "KISI", "Hatip Görmez" } } },
        { "KARŞI TARAF\t: Hatip Görmez\nMÜTEVEFFA\t: Sırrı Görmez\n",
            { { "KISI", "Hatip Görmez" }, { "KISI", "Sırrı Görmez" } } },
        { "Gönderen: Hatip Görmez\n", { { "KISI", "Hatip Görmez" } } },
        // An identity number right after the words shows they are a person.
        { "Hatip Görmez (T.C. Kimlik No: 1) geldi. Sırrı Görmez, TCKN 2 verdi.",
            { { "KISI", "Hatip Görmez" }, { "KISI", "Sırrı Görmez" } } },
        { "Olay Yeri (35) ve Tutanak Tarihi, 2024", {} },
        // A party's role before its identity number is no name.
        { "Berk Umur (Kiraya Veren, TCKN 71572) imzaladı.", { { "KISI", "Berk Umur" } } },
        // In lower case these are everyday words.
        { "talep eden Kurum adına", {} },
        { "Çocuk Esirgeme Kurumu ve İmza Sirküleri", {} },
        // A role noun of a sentence is followed by a name less surely than a label is.
        { "Sanık Türkçe bilmiyor, müvekkil Suriyeli olup Hristiyan olduğunu söyledi.", {} },
        { "Müvekkil Kısmi Süreli çalışmaktadır. Davalı Amerikan Doları ile ödedi.", {} },
        { "Sayın Kaya, davalı Ahmet Kaya ile görüşünüz.", { { "KISI", "Kaya" }, { "KISI", "Ahmet Kaya" } } },
        // Firms, services and places of worship.
        { "Ödeme Western Union ile, başvuru UYAP Vatandaş Portal üzerinden; Ortodoks Kilisesi'ne gitti.", {} },
    }, TypeSet::none().add(EntityType::KISI));
}

TEST(Detector, splits_people_standing_next_to_each_other_by_the_shape_of_full_names)
{
    expect_cases({
        { "Katılımcılar: Ahmet Yılmaz Mehmet Kaya", { { "KISI", "Ahmet Yılmaz" }, { "KISI", "Mehmet Kaya" } } },
        { "İMZA: AHMET YILMAZ MEHMET KAYA", { { "KISI", "AHMET YILMAZ" }, { "KISI", "MEHMET KAYA" } } },
        { "Toplantıya Hatice Kübra Doğan Mustafa Emre Şahin katıldı.",
            { { "KISI", "Hatice Kübra Doğan" }, { "KISI", "Mustafa Emre Şahin" } } },
        { "Tanıklar Zeynep Arslan Ali Rıza Çelik dinlendi.", { { "KISI", "Zeynep Arslan" }, { "KISI", "Ali Rıza Çelik" } } },
        // One person with two given names stays one.
        { "Davacı Mehmet Ali Kaya ile Ayşe Nur Sultan Yılmaz geldi.",
            { { "KISI", "Mehmet Ali Kaya" }, { "KISI", "Ayşe Nur Sultan Yılmaz" } } },
    }, TypeSet::none().add(EntityType::KISI));
}

TEST(Detector, reads_addresses_in_tables_zones_estates_and_street_names_with_titles)
{
    expect_cases({
        // A table's columns: the name in the cell before is not the street's name, and the
        // address ends at the next column.
        { "Sıra  Adı Soyadı          Adres                                           Not\n"
          "1     Kerem Aksoy         Cumhuriyet Mah. 1204 Sok. No: 7 Seyhan/ADANA    tebliğ\n",
            { { "ADRES", "Cumhuriyet Mah. 1204 Sok. No: 7 Seyhan/ADANA" } } },
        // Industrial zones and estates with their blocks and doors.
        { "Adres İkitelli OSB 3. Bölge 12. Cad. No: 9 Başakşehir/İSTANBUL olarak",
            { { "ADRES", "İkitelli OSB 3. Bölge 12. Cad. No: 9 Başakşehir/İSTANBUL" } } },
        { "Şirket 2. Organize Sanayi Bölgesi Zeytin Cad. No: 4 Melikgazi/KAYSERİ adresindedir.",
            { { "ADRES", "2. Organize Sanayi Bölgesi Zeytin Cad. No: 4 Melikgazi/KAYSERİ" } } },
        { "Dükkan Yıldız Küçük Sanayi Sitesi 4. Blok No: 22 Yeşilyurt/MALATYA adresindedir.",
            { { "ADRES", "Yıldız Küçük Sanayi Sitesi 4. Blok No: 22 Yeşilyurt/MALATYA" } } },
        // Numbers joined by dashes and an ordinal before the street's name.
        { "Adresi Bahçeşehir 2-3. Kısım Mah. Lale Sok. No: 1 Başakşehir/İSTANBUL olup",
            { { "ADRES", "Bahçeşehir 2-3. Kısım Mah. Lale Sok. No: 1 Başakşehir/İSTANBUL" } } },
        { "Köy Mah. 1. Çınar Sok. No: 8 Merkez/AKSARAY adresinde",
            { { "ADRES", "Köy Mah. 1. Çınar Sok. No: 8 Merkez/AKSARAY" } } },
        // Titles and honorifics inside a street's name.
        { "Kültür Mah. Prof. Dr. Ahmet Taner Kışlalı Cad. No: 5 Çankaya/ANKARA adresinde",
            { { "ADRES", "Kültür Mah. Prof. Dr. Ahmet Taner Kışlalı Cad. No: 5 Çankaya/ANKARA" } } },
        { "Bahçe Mah. Hüseyin Bey Sok. No: 3 Tepebaşı/ESKİŞEHİR adresinde",
            { { "ADRES", "Bahçe Mah. Hüseyin Bey Sok. No: 3 Tepebaşı/ESKİŞEHİR" } } },
        // A word with a case ending before the address names no street.
        { "Tanık Elif Kara'nın Yeni Mah. Gül Sok. No: 3 Merkez/RİZE adresine",
            { { "ADRES", "Yeni Mah. Gül Sok. No: 3 Merkez/RİZE" } } },
        // A street or a neighbourhood named in passing is no postal address.
        { "Gazi Caddesi'ndeki dükkanda çalışıyor.", {} },
        { "Yenice Mahallesi nüfusuna kayıtlı davalı", {} },
        { "İkitelli Organize Sanayi Bölgesi'nde ve Ege Bölgesi'nde çalıştı.", {} },
    }, TypeSet::none().add(EntityType::ADRES));
}

TEST(Detector, reads_foreign_and_informal_addresses_up_to_their_city)
{
    expect_cases({
        // The country after the city stays outside.
        { "Wohnadresse: Lindenstraße 4, 50667 Köln, Almanya\n", { { "ADRES", "Lindenstraße 4, 50667 Köln" } } },
        { "address: 22 Baker Street, London NW1 6XE, United Kingdom.",
            { { "ADRES", "22 Baker Street, London NW1 6XE" } } },
        // Street words before the street's name, flats, joined city names.
        { "adresi ul. Lenina 5, kv. 12, 630000 Novosibirsk.", { { "ADRES", "ul. Lenina 5, kv. 12, 630000 Novosibirsk" } } },
        { "adresi Odos Solonos 12, 10671 Athina.", { { "ADRES", "Odos Solonos 12, 10671 Athina" } } },
        { "Wohnsitz: Bergweg 7, 79100 Freiburg im Breisgau\n", { { "ADRES", "Bergweg 7, 79100 Freiburg im Breisgau" } } },
        // Informal lower case: two names before the street word, a title inside, the district
        // and province after the door, and a loose "de" after them.
        { "yarın gel, göztepe bağdat cad 410/3. bekliyorum", { { "ADRES", "göztepe bağdat cad 410/3" } } },
        { "adresimiz kültür mah. dr. mustafa enver cad. no 9 merkez tokat. gelin",
            { { "ADRES", "kültür mah. dr. mustafa enver cad. no 9 merkez tokat" } } },
        { "şimdi Yeşiltepe mahallesi 14. sokak no 3 Esenler de oturuyor",
            { { "ADRES", "Yeşiltepe mahallesi 14. sokak no 3 Esenler" } } },
    }, TypeSet::none().add(EntityType::ADRES));
}

TEST(Detector, reads_birth_dates_in_family_tables_and_brackets_after_a_name)
{
    expect_cases({
        // A row of values with a kin word in it is no new header.
        { "Sıra  Adı Soyadı     Yakınlık   Doğum T.\n"
          "1     Ayla Kaya      Eşi        04.06.1951\n"
          "2     Mert Kaya      Oğlu       17.10.1974\n",
            { { "DOGUM_TARIHI", "04.06.1951" }, { "DOGUM_TARIHI", "17.10.1974" } } },
        { "Müşterek çocuk Deniz Aydın (12.12.2018) anneye verilecektir.", { { "DOGUM_TARIHI", "12.12.2018" } } },
        { "Kadıköy Evlendirme Dairesi (18.06.2011) kayıtları ile sözleşmenin imzasından (01.09.2024) sonra", {} },
    }, TypeSet::none().add(EntityType::DOGUM_TARIHI));
}

TEST(Detector, finds_passports_in_answers_to_questions_about_them)
{
    expect_cases({
        { "Soruldu: Pasaportunuz nerede? Cevap: Evde. Numarası P01234567'dir.", { { "PASAPORT", "P01234567" } } },
        { "pasaport numaran ne?\nU12345678\n", { { "PASAPORT", "U12345678" } } },
        { "Suriye pasaportu N012345678 ekte sunulmuştur.", { { "PASAPORT", "N012345678" } } },
        // The answer's line ends the question's reach; a sentence without a question never had it.
        { "Pasaportunuz nerede? Cevap: Evde.\nSipariş kodu P01234567 geldi.", {} },
        { "Pasaportu evde kaldı. Sipariş kodu P01234567 geldi.", {} },
    }, TypeSet::none().add(EntityType::PASAPORT));
}

TEST(Detector, reads_more_address_and_birth_writings_and_leaves_event_dates_alone)
{
    expect_cases({
        { "ben istanbul kadıköy moda cad no 5 te oturuyorum", { { "ADRES", "istanbul kadıköy moda cad no 5" } } },
        { "Davalı Yeni Mahalle, Çınar Sokak 5/2, Merkez / Çorum adresinde.",
            { { "ADRES", "Yeni Mahalle, Çınar Sokak 5/2, Merkez / Çorum" } } },
        { "Elif Apt. Kat 3 Daire 6, Moda Cad. No: 12 Kadıköy/İstanbul",
            { { "ADRES", "Elif Apt. Kat 3 Daire 6, Moda Cad. No: 12 Kadıköy/İstanbul" } } },
        { "Adresi 12 Rue de la Paix, 75002 Paris, Fransa olup", { { "ADRES", "12 Rue de la Paix, 75002 Paris" } } },
        { "Adresi Keizersgracht 123, 1015 CJ Amsterdam, Hollanda olup",
            { { "ADRES", "Keizersgracht 123, 1015 CJ Amsterdam" } } },
        // A street word alone names nothing, and a sentence's end is no abbreviation's dot.
        { "Mahalle muhtarı geldi. Sokak hayvanları. Cadde boyunca yürüdü.", {} },
    }, TypeSet::none().add(EntityType::ADRES));
    expect_cases({
        { "dt: 12.03.1985", { { "DOGUM_TARIHI", "12.03.1985" } } },
        { "Müvekkil 12.03.1985 tarihinde dünyaya gelmiştir.", { { "DOGUM_TARIHI", "12.03.1985" } } },
        { "Doğum tarihi 01.01.1980 olan davacı 05.05.2020 tarihinde başvurdu.", { { "DOGUM_TARIHI", "01.01.1980" } } },
    }, TypeSet::none().add(EntityType::DOGUM_TARIHI));
}

TEST(Detector, reads_informal_door_numbers_districts_and_keeps_two_streets_apart)
{
    expect_cases({
        { "adres: atatürk cad. no:5 kat 2 karşıyaka/izmir tamam mı",
            { { "ADRES", "atatürk cad. no:5 kat 2 karşıyaka/izmir" } } },
        { "evin adresi bağdat caddesi 250 numara kadıköy, oraya gel",
            { { "ADRES", "bağdat caddesi 250 numara kadıköy" } } },
        // A country on the indented next line is no part of the address above it.
        { "Yurt dışı adresi: Rosenweg 5, 80331 München\n           Türkiye adresi: yok\n",
            { { "ADRES", "Rosenweg 5, 80331 München" } } },
        // Named places that hold doors open an address with their name before them.
        { "Davalı Hacı Ahmet Yokuşu No: 21 Beyoğlu/İstanbul adresinde.", { { "ADRES", "Hacı Ahmet Yokuşu No: 21 Beyoğlu/İstanbul" } } },
        { "Lale Çıkmazı No: 3 Merkez/Bolu", { { "ADRES", "Lale Çıkmazı No: 3 Merkez/Bolu" } } },
        { "Taksim Meydanı kalabalıktı. Ana Kapı No: 3 açıktı.", {} },
        // Two streets named in one sentence are two places, not one address.
        { "Olay, Atatürk Bulvarı ile İnönü Caddesi kesişiminde meydana gelmiştir.",
            { { "ADRES", "Atatürk Bulvarı" }, { "ADRES", "İnönü Caddesi" } } },
    }, TypeSet::none().add(EntityType::ADRES));
}

TEST(Detector, reads_chat_writers_forms_of_address_and_endings_without_apostrophes)
{
    expect_cases({
        // A chat shows the writer as the phone saved them: the names, then a note on who they are.
        { "[12.03.2024 21:14] Cemil Abi Tesisat: yarın gelirim\n", { { "KISI", "Cemil" } } },
        { "12.03.24, 21:15 - Serpil Muhasebe: fatura hazır\n12.03.24, 21:16 - Nermin Sigorta: poliçe geldi\n",
            { { "KISI", "Serpil" }, { "KISI", "Nermin" } } },
        { "[12.03.2024 21:20] Cengiz Aktaş: tamam\n", { { "KISI", "Cengiz Aktaş" } } },
        // Forms of address after a given name, capitalised or not.
        { "dün hülya abla aradı, sultan teyze de gelecek", { { "KISI", "hülya" }, { "KISI", "sultan" } } },
        { "Mahalle imamı Şükrü Efendi'ye söyledik.", { { "KISI", "Şükrü" } } },
        { "Hörmətli Aynur xanım, sənədlər hazırdır.", { { "KISI", "Aynur" } } },
        // Endings written on without an apostrophe, read both ways; an ordinary word read
        // another way ("eşi-nin") or of its own ("denizin", "canın") is no name.
        { "dün serkanın annesi aradı, gülsümün de haberi var",
            { { "KISI", "serkanın" }, { "KISI", "gülsümün" } } },
        { "fatmacım bir bakar mısın, ayşenin kızı geldi", { { "KISI", "fatmacım" }, { "KISI", "ayşenin" } } },
        { "denizin kenarında, umudun bittiği yerde, eşinin kimliği, canın sağolsun", {} },
        // The Azerbaijani schwa is a letter of the name.
        { "Kimden: Rauf Əliyev\nHörmətlə, Rauf Əliyev", { { "KISI", "Rauf Əliyev" }, { "KISI", "Rauf Əliyev" } } },
        // Names in Cyrillic, after a Russian greeting or label.
        { "Уважаемая Екатерина Морозова, вы должны оплатить аренду.", { { "KISI", "Екатерина Морозова" } } },
        { "Арендатор: Ирина Ковальчук\nВНИМАНИЕ! Срок оплаты истек.", { { "KISI", "Ирина Ковальчук" } } },
    }, TypeSet::none().add(EntityType::KISI));
    // A street named so stays the street's name.
    expect_cases({
        { "Adres: Caddebostan Mah. Doktor Rıza Bey Sok. No: 4 Kadıköy/İSTANBUL",
            { { "ADRES", "Caddebostan Mah. Doktor Rıza Bey Sok. No: 4 Kadıköy/İSTANBUL" } } },
    });
}

TEST(Detector, ends_names_at_column_gaps_labels_nationalities_and_headings)
{
    expect_cases({
        { "Tanıklar:\n1   Kadir Ünal   Nihal Sönmez   Ankara", { { "KISI", "Kadir Ünal" }, { "KISI", "Nihal Sönmez" } } },
        { "DAVACI : Filiz Aydemir TCKN 10000000146", { { "KISI", "Filiz Aydemir" } } },
        { "TANIK FERHAN DURSUN BEYANINDA: olay günü", { { "KISI", "FERHAN DURSUN" } } },
        { "Davalının eşi Martina Keller-Yıldız Avusturya vatandaşıdır.", { { "KISI", "Martina Keller-Yıldız" } } },
        // A province right after a given name is the surname.
        { "Tanık Gökhan Sakarya dinlendi.", { { "KISI", "Gökhan Sakarya" } } },
        // A title after a company word: the person follows it.
        { "Şirket Müdürü Kenan Bulut imzaladı.", { { "KISI", "Kenan Bulut" } } },
        { "müvekkilin kızı Elif Ceylan okula gidiyor", { { "KISI", "Elif Ceylan" } } },
        { "Sayın Gündüz Bey, merhaba", { { "KISI", "Gündüz" } } },
        { "Çocuklar Emir ile Defne okula başladı.", { { "KISI", "Emir" }, { "KISI", "Defne" } } },
        { "dün songül çınar geldi, mehmet keskin de geldi, ahmet umut etme dedi",
            { { "KISI", "songül çınar" }, { "KISI", "mehmet keskin" }, { "KISI", "ahmet" } } },
        // Headings in capitals end in a common noun with an ending; trades and origins in
        // -ci, -li and plurals are surnames.
        { "2. MADDİ HASAR HESABI\nAraç hasarlıdır.\n5. KİRA FARKI TALEBİ\n", {} },
        { "Kiraya Veren\t\tKiracı\nTURGAY KAHVECİ\t\tAkın Gıda Ltd. Şti.\n", { { "KISI", "TURGAY KAHVECİ" } } },
        { "Governing law: the Turkish Code of Obligations applies. My German address follows.", {} },
        { "Ege Üniversitesi Süleyman Yalçın Hastanesi'nde tedavi gördü.", {} },
        { "sözleşmeden doğan alacak", {} },
        { "Ahmet ve Fatma oğlu, 1990 Şam doğumlu", { { "KISI", "Ahmet" }, { "KISI", "Fatma" } } },
    }, TypeSet::none().add(EntityType::KISI));
}

TEST(Detector, reads_foreign_particles_kin_words_and_named_persons_in_running_text)
{
    expect_cases({
        // Particles of foreign names stay inside them; Turkish "de" between names does not join them.
        { "Şirket ortağı Pieter van den Broek ve Ali bin Hamad toplantıya katıldı.",
            { { "KISI", "Pieter van den Broek" }, { "KISI", "Ali bin Hamad" } } },
        { "Ahmet de Mehmet de geldi.", { { "KISI", "Ahmet" }, { "KISI", "Mehmet" } } },
        // "named" with a word for a person after it; a restaurant so named is no person.
        { "Fabrikada Ravi isimli işçi ile Pera isimli restoranın sahibi tartıştı.", { { "KISI", "Ravi" } } },
        // Kin words before a name in running text, in Turkish and in English.
        { "Kemal Bey'in oğlu Mert şirkette çalışıyor, kızı Lale ise okulda.",
            { { "KISI", "Kemal" }, { "KISI", "Mert" }, { "KISI", "Lale" } } },
        { "my wife Greta asks about the lease", { { "KISI", "Greta" } } },
        // People side by side in a table cell: after a plain surname, before a foreign one.
        { "Tarih   Sabah   Akşam\n01.02.2024   Ayşe Nur Kılınç Mehmet Ali Tokgözoğlu   Kerem Tunç Natalya Petrova",
            { { "KISI", "Ayşe Nur Kılınç" }, { "KISI", "Mehmet Ali Tokgözoğlu" }, { "KISI", "Kerem Tunç" },
                { "KISI", "Natalya Petrova" } } },
        // Parents' lines, also with given names that are everyday words, and a country after a name.
        { "Umut ve Zeliha oğlu, 1980 doğumlu.", { { "KISI", "Umut" }, { "KISI", "Zeliha" } } },
        { "Müvekkilin annesi Anne Müller Almanya'da yaşıyor.", { { "KISI", "Anne Müller" } } },
        // Two initials before a surname; the case-file labels "E." and "K." before numbers stay labels.
        { "İmza: E. N. Koçer", { { "KISI", "E. N. Koçer" } } },
        { "Dosya: E. 2024/15, K. 2024/33", {} },
        // The writer introducing himself, and where he is after his name.
        { "Ben Bayram Kandemir Silivri 9 nolu cezaevinde kalıyorum.", { { "KISI", "Bayram Kandemir" } } },
        // Industrial zones, technology parks and restaurants named so are no people.
        { "Depo İnegöl OSB'de, ofis Hacettepe Teknokent'te, yemek \"Kuzey Mutfak\" restoranında.", {} },
        // Numbered headings and a district before its province are no people.
        { "III. DEĞERLENDİRME\nB. ARAŞTIRMA\n", {} },
        { "Bina Nilüfer/BURSA sınırları içindedir.", {} },
    }, TypeSet::none().add(EntityType::KISI));
}

TEST(Detector, a_column_gap_keeps_a_name_out_of_the_address_in_the_next_cell)
{
    expect_cases({
        { "Mirasçı   Adres\nOğlu   Tarık Aksu   Kurtuluş Mah. 62021 Sok. No: 3 Seyhan/ADANA\n",
            { { "KISI", "Tarık Aksu" }, { "ADRES", "Kurtuluş Mah. 62021 Sok. No: 3 Seyhan/ADANA" } } },
    });
}

TEST(Detector, finds_foreign_letters_apostrophe_surnames_and_unlisted_names_of_kin)
{
    expect_cases({
        // Balkan letters read by their base letter: the surname's shape is seen.
        { "Taraflar:\n- Dragan Petrović, Sırbistan uyruklu", { { "KISI", "Dragan Petrović" } } },
        { "Beyan eden: James O'Connor, İrlanda uyruklu", { { "KISI", "James O'Connor" } } },
        { "eşim Mary O'Brien ile geldik", { { "KISI", "Mary O'Brien" } } },
        // A Turkish ending after an apostrophe stays out, in capitals too.
        { "YILMAZ'A tebligat yapıldı, Ali'ye de", { { "KISI", "Ali" } } },
        { "babam şervan aslan vefat etti", { { "KISI", "şervan aslan" } } },
        { "annem zilan ile gittik", { { "KISI", "zilan" } } },
        // Verbs, inflected words, pronouns and chat spellings after a kin word are no names.
        { "babam napcaz dedi, eşim whatsapptan yazdı", {} },
        { "annem onu aradı, kardeşim malesef gelmedi", {} },
        { "kefil sıfatıyla imza attı", {} },
        { "Tanıklar:\n5- Rojhat Ekinci", { { "KISI", "Rojhat Ekinci" } } },
        { "Sanık Güneş Yıldırım geldi", { { "KISI", "Güneş Yıldırım" } } },
        { "sanık Türkçe bilmiyor", {} },
        { "Amra Begić ve Mirza Halilović", { { "KISI", "Amra Begić" }, { "KISI", "Mirza Halilović" } } },
        { "Arben Hoxha ile Besnik Krasniqi geldi", { { "KISI", "Arben Hoxha" }, { "KISI", "Besnik Krasniqi" } } },
        // The family name written twice: two people in one table cell.
        { "4   Tanık            Ayla Eren Cem Eren        ", { { "KISI", "Ayla Eren" }, { "KISI", "Cem Eren" } } },
        { "B-7   Lale Yıldırım Umut Yıldırım   0505 812 63 14",
            { { "KISI", "Lale Yıldırım" }, { "KISI", "Umut Yıldırım" }, { "TELEFON", "0505 812 63 14" } } },
        // Titles and trades before a name stay out of it.
        { "Bugün Mali Müşavir Tuba Gök geldi", { { "KISI", "Tuba Gök" } } },
        { "Bilirkişi Mak. Müh. Serkan Ateş", { { "KISI", "Serkan Ateş" } } },
        // A given name that is an everyday word signs a letter on the line under its closing.
        { "Saygılarımla,\nDeniz", { { "KISI", "Deniz" } } },
        { "Görüşmek üzere,\n\nUmut", { { "KISI", "Umut" } } },
        { "Teşekkürler\nTamam", {} },
    });
}

TEST(Detector, reads_birth_years_abbreviated_months_and_children_in_brackets)
{
    expect_cases({
        { "D.Yeri/Tarihi : Konya / 12.04.1987", { { "DOGUM_TARIHI", "12.04.1987" } } },
        { "D. Yeri ve Tarihi: Konya, 12.04.1987", { { "DOGUM_TARIHI", "12.04.1987" } } },
        { "Doğum yılı: 1987", { { "DOGUM_TARIHI", "1987" } } },
        { "doğum tarihi 1985", { { "DOGUM_TARIHI", "1985" } } },
        { "1985 yılı doğumlu", { { "DOGUM_TARIHI", "1985" } } },
        { "Mart 1985 doğumlu", { { "DOGUM_TARIHI", "Mart 1985" } } },
        { "12.03.85 doğumlu", { { "DOGUM_TARIHI", "12.03.85" } } },
        { "DOB: 12 Mar 1985", { { "DOGUM_TARIHI", "12 Mar 1985" } } },
        { "DOB: 12 Sept. 1985", { { "DOGUM_TARIHI", "12 Sept. 1985" } } },
        { "Yaşı: 38 (D: 12.03.1985)", { { "DOGUM_TARIHI", "12.03.1985" } } },
        { "müvekkilin kızı Elif (12.03.2015)", { { "KISI", "Elif" }, { "DOGUM_TARIHI", "12.03.2015" } } },
        { "Ali Kaya (12.03.1985 d.)", { { "KISI", "Ali Kaya" }, { "DOGUM_TARIHI", "12.03.1985" } } },
        { "Anna Müller, geb. 12.03.1985", { { "KISI", "Anna Müller" }, { "DOGUM_TARIHI", "12.03.1985" } } },
        { "12.03.2024 d. 5", {} },
        // Years and dates of events stay plain, under a birth label too.
        { "Doğum tarihi: 12.03.1985, 2010 yılında evlendi", { { "DOGUM_TARIHI", "12.03.1985" } } },
        { "2020 yılı bütçesi Mayıs 2024 tarihinde", {} },
        { "12 Mar 2024 tarihli dilekçe", {} },
        { "Toplantı (12.03.2024) yapıldı", {} },
    });
}

TEST(Detector, finds_passports_that_start_with_digits_only_under_the_passport_word)
{
    expect_cases({
        { "Gürcistan uyruklu, pasaport no: 13AB45021, doğum", { { "PASAPORT", "13AB45021" } } },
        { "Dosya 12AB45021 sayılı", {} },
    });
}
