// Engine throughput on one thread over mixed Turkish legal text (target: 150 MB/s and more).
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "detector.h"
#include "masker.h"

using namespace saklavar::mask;

namespace {

// One page of a petition: mostly prose, with the usual density of personal data.
constexpr const char* kPage
    = "T.C.\nİSTANBUL ANADOLU 5. ASLİYE HUKUK MAHKEMESİ'NE\n\n"
      "DAVACI\t: Ahmet YILMAZ (T.C. Kimlik No: 12345678950)\n"
      "ADRES\t: Atatürk Mah. Gül Sok. No: 12 D: 5 Kadıköy/İSTANBUL\n"
      "VEKİLİ\t: Av. Zeynep Kaya, zeynep.kaya@ornekhukuk.com.tr, Tel: 0532 123 45 67\n"
      "DAVALI\t: Marmara İnşaat Ltd. Şti. (VKN: 1234567890)\n"
      "KONU\t: 40.511,50 TL alacağın faiziyle birlikte tahsili talebidir.\n\n"
      "AÇIKLAMALAR\t:\n"
      "1. Müvekkil ile davalı şirket arasında 12.03.2021 tarihli eser sözleşmesi imzalanmıştır. Sözleşmenin "
      "dördüncü maddesi uyarınca işin teslim tarihi kararlaştırılmış, ancak davalı edimini süresinde ifa "
      "etmemiştir. Müvekkil tarafından ödenen bedeller davalının TR33 0006 1005 1978 6457 8413 26 numaralı "
      "hesabına yatırılmış olup dekontlar ekte sunulmuştur. 6098 sayılı Türk Borçlar Kanunu'nun 473. ve "
      "devamı "
      "maddeleri ile 6100 sayılı Hukuk Muhakemeleri Kanunu'nun 119. maddesi gereğince davamız haklıdır.\n"
      "2. Tanık Mehmet Öztürk'ün beyanı ve bilirkişi raporu ile ayıpların varlığı sabittir. Davalıya ait 34 "
      "ABC "
      "123 plakalı araçla yapılan taşımalarda hasar oluştuğu tutanakla tespit edilmiştir. Yargıtay 15. Hukuk "
      "Dairesinin 2019/1234 E., 2020/567 K. sayılı kararı da bu yöndedir. Taraflar arasında yapılan "
      "yazışmalar, "
      "ihtarname ve cevabi yazılar dosyaya sunulmuş olup davalı, süresi içinde itiraz etmemiştir.\n"
      "HUKUKİ NEDENLER\t: TBK, HMK ve ilgili mevzuat.\n"
      "SONUÇ VE İSTEM\t: Yukarıda açıklanan nedenlerle davanın kabulüne, yargılama giderleri ile vekalet "
      "ücretinin davalıya yükletilmesine karar verilmesini saygılarımızla arz ederiz.\n\n";

// Each distinct size gets one cached text in a static map. The text is grown by whole pages until
// it reaches at least the requested size, so it can exceed that size by up to one page. A later
// call with the same size finds the text already long enough and returns it unchanged.
const std::string& document(std::size_t bytes)
{
    static std::map<std::size_t, std::string> texts;
    // operator[] inserts an empty string the first time a size is requested.
    std::string& text = texts[bytes];
    while (text.size() < bytes)
        text += kPage;
    return text;
}

void BM_find_entities(benchmark::State& state)
{
    // The argument is the requested size in bytes, taken from the Arg values registered below.
    const std::string& text = document(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(find_entities(text, TypeSet::defaults()));
    // Uses the real text size, not the requested size, so the MB/s figure matches the bytes
    // actually scanned.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
// A small input and a large one: 10 KiB and 1 MiB.
BENCHMARK(BM_find_entities)->Arg(10 * 1024)->Arg(1024 * 1024);

void BM_mask_text(benchmark::State& state)
{
    const std::string& text = document(static_cast<std::size_t>(state.range(0)));
    // The store lives outside the loop. The first iteration adds every value to it, so later
    // iterations mask text whose values are all already known.
    PlaceholderStore store;
    for (auto _ : state)
        benchmark::DoNotOptimize(mask_text(text, TypeSet::defaults(), store));
    // As above, bytes processed are iterations multiplied by the actual text length.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_mask_text)->Arg(10 * 1024)->Arg(1024 * 1024);

} // namespace

BENCHMARK_MAIN();
