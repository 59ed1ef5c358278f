// Masking and restoring a 100-page Word file: about 300 KB of text in paragraphs whose
// values are split over differently formatted runs, plus 1.7 MB of pictures, so the
// file is about 2 MB as a real brief with a few scans is. Target: masking under 1 s.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "core/documents/document.h"
#include "core/documents/placeholder_rewriters.h"
#include "zip/zip_archive.h"

using namespace saklavar;

namespace {

// The namespace bound to the w: prefix on the document element below.
constexpr const char* kWord = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// Builds one text run. The run-properties block appears only when properties are given.
// xml:space="preserve" keeps leading and trailing spaces such as the one in "Davacı ".
std::string run(std::string_view text, std::string_view properties = "")
{
    std::string out = "<w:r>";
    if (!properties.empty())
        out += "<w:rPr>" + std::string(properties) + "</w:rPr>";
    return out + "<w:t xml:space=\"preserve\">" + std::string(text) + "</w:t></w:r>";
}

// One page: six paragraphs of about 500 characters each, a name split over three runs.
std::string page(int number)
{
    const std::string n = std::to_string(number);
    std::string out;
    for (int p = 0; p < 6; ++p) {
        out += "<w:p><w:pPr><w:jc w:val=\"both\"/></w:pPr>";
        // The name is spread over four runs with bold, italic and underline formatting, so the
        // rewriter only sees the whole value if it joins runs. The page number is appended to the
        // surname, so page 7 gives "Ahmet Yılmaz7" and every page carries a different value.
        out += run("Davacı ") + run("Ah", "<w:b/>") + run("met Yıl", "<w:i/>") + run("maz" + n, "<w:u w:val=\"single\"/>");
        out += run(" (T.C. Kimlik No: 12345678950) ile davalı Marmara İnşaat Ltd. Şti. (VKN: 1234567890) "
                   "arasında 12.03.2021 tarihli eser sözleşmesi imzalanmıştır. ");
        out += run("Ödemeler TR33 0006 1005 1978 6457 8413 26 numaralı hesaba yapılmış, tanık Mehmet Öztürk "
                   "dinlenmiş, vekil Av. Zeynep Kaya ile 0532 123 45 67 numaralı telefondan ve "
                   "zeynep.kaya@ornekhukuk.com.tr adresinden görüşülmüştür. ",
            "<w:rFonts w:ascii=\"Times New Roman\"/><w:sz w:val=\"24\"/>");
        out += run("6100 sayılı Hukuk Muhakemeleri Kanunu'nun 119. maddesi gereğince davanın kabulüne, "
                   "yargılama giderleri ile vekalet ücretinin davalıya yükletilmesine karar verilmesi talep "
                   "olunur.");
        out += "</w:p>";
    }
    return out;
}

const std::string& brief()
{
    // Built once, on the first call, by an immediately invoked lambda. Every benchmark then reuses
    // the same package bytes.
    static const std::string package = [] {
        std::string body;
        for (int p = 0; p < 100; ++p)
            body += page(p);
        // 1700 * 1024 = 1,740,800 bytes of picture data.
        std::string scan(1700 * 1024, '\0');
        // The fixed seed 17 makes the picture bytes, and so the package, identical on every run.
        std::mt19937 random(17);
        for (auto& c : scan)
            c = static_cast<char>(random()); // a picture does not compress
        const std::string wp = "application/vnd.openxmlformats-officedocument.wordprocessingml";
        // Three entries. The content-types part marks word/document.xml as the main document part,
        // and the picture is stored next to it under word/media.
        auto archive = zip::create_archive({
            { "[Content_Types].xml",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
                "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                "<Override PartName=\"/word/document.xml\" ContentType=\""
                    + wp + ".document.main+xml\"/></Types>" },
            { "word/document.xml",
                std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document xmlns:w=\"") + kWord
                    + "\"><w:body>" + body + "</w:body></w:document>" },
            { "word/media/scan.png", scan },
        });
        return *archive;
    }();
    return package;
}

// A view over the string's bytes without copying. It is valid only while the string lives, which
// the static package guarantees here.
std::span<const std::uint8_t> bytes_of(const std::string& s)
{
    return { reinterpret_cast<const std::uint8_t*>(s.data()), s.size() };
}

void BM_mask_100_page_docx(benchmark::State& state)
{
    const std::string& package = brief();
    for (auto _ : state) {
        // Created inside the loop, so every iteration starts from an empty store and each value is
        // new to it.
        mask::PlaceholderStore store; // every value new, as for a first file
        documents::MaskRewriter rewriter(mask::TypeSet::defaults(), store);
        auto out = documents::rewrite_document(documents::DocumentKind::docx, bytes_of(package), rewriter,
            documents::Direction::mask);
        benchmark::DoNotOptimize(out);
    }
    state.counters["file_bytes"] = static_cast<double>(package.size());
    // Throughput is counted over the whole package, pictures included, not just the text.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * package.size()));
}
BENCHMARK(BM_mask_100_page_docx)->Unit(benchmark::kMillisecond);

void BM_restore_100_page_docx(benchmark::State& state)
{
    // This store is filled once by the masking pass below, before the loop. It is then shared by
    // every restore so the placeholders can be resolved.
    mask::PlaceholderStore store;
    documents::MaskRewriter masker(mask::TypeSet::defaults(), store);
    auto masked = documents::rewrite_document(
        documents::DocumentKind::docx, bytes_of(brief()), masker, documents::Direction::mask);
    // rewrite_document returns a variant. std::get throws bad_variant_access if masking yielded
    // the other alternative instead of the masked package.
    const std::string& package = std::get<std::string>(masked);
    for (auto _ : state) {
        // A new rewriter per iteration, while the store stays the same one filled above.
        documents::UnmaskRewriter rewriter(store);
        auto out = documents::rewrite_document(documents::DocumentKind::docx, bytes_of(package), rewriter,
            documents::Direction::restore);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_restore_100_page_docx)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
