/*
 * Checks string tables, language choice, icons and pictures on two levels: the platform's parsers
 * with text and bytes made up here, and the module's own accessors with the project's real
 * resources. The folders come from the environment variables VANTRO_SOURCE_DIR and
 * VANTRO_BUILD_DIR, which must be set before the run. Helpers read files, set the locale and take
 * picture sizes from raw bytes, so that expected values do not come from the code under test. The
 * locale test changes the environment of the whole process and leaves a German locale behind.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "addon/core/ModuleResources.h"
#include "platform/resources/IconFile.h"
#include "platform/resources/ResourceModule.h"
#include "platform/resources/StringTable.h"

namespace {

std::filesystem::path SourceResources()
{
    return std::filesystem::path(std::getenv("VANTRO_SOURCE_DIR")) / "addon" / "resources";
}

// Reads in binary mode, so line ends and picture bytes arrive unchanged. A file that cannot be
// opened gives an empty string, which the callers notice through their size or parse checks.
std::string ReadAll(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Parses one small table per case, then checks the lookup, the text and the number of refused
// lines.
TEST(StringTable, ParsesEntriesEscapesAndSkipsBadLines)
{
    struct Case {
        const char* text;
        unsigned id;
        const wchar_t* expected;   // null: the id is not in the table
        int invalid;
    };
    // A later entry replaces an earlier one with the same id, and a blank must separate id and
    // text. An empty text is still an entry and differs from a missing id. The byte FF is not
    // valid UTF-8; it becomes U+FFFD and the line still counts as good, whereas an unknown escape
    // rejects its line.
    const Case cases[] = {
        {"112 \"Shipping cost\"\n", 112, L"Shipping cost", 0},
        {"102 \"Suche... \"", 102, L"Suche... ", 0},                       // trailing blank kept, no newline
        {"  7\t\"tab\\there\"  \r\n", 7, L"tab\there", 0},
        {"1 \"a \\\"b\\\" c\\\\\"", 1, L"a \"b\" c\\", 0},
        {"116 \"Gutscheine erh\xC3\xA4ltlich\"", 116, L"Gutscheine erh\u00e4ltlich", 0},
        {"# comment\n\n5 \"x\"\n", 5, L"x", 0},
        {"5 \"first\"\n5 \"second\"\n", 5, L"second", 0},
        {"5 \"\"", 5, L"", 0},
        {"5 \"open", 5, nullptr, 1},
        {"5 \"x\" junk", 5, nullptr, 1},
        {"5\"x\"", 5, nullptr, 1},
        {"x5 \"x\"", 5, nullptr, 1},
        {"5 \"bad \\q escape\"", 5, nullptr, 1},
        {"99999999999 \"big\"", 0, nullptr, 1},
        {"5 \"bad \xFF byte\"", 5, L"bad \uFFFD byte", 0},
    };
    for (const Case& c : cases) {
        // Starts at -1, so a parser that does not write the count fails even where 0 is expected.
        int invalid = -1;
        auto table = platform::CStringTable::Parse(c.text, &invalid);
        // A marker that shows whether a failed lookup leaves the caller's string alone.
        std::wstring text = L"unchanged";
        bool found = table.Find(c.id, text);
        EXPECT_EQ(found, c.expected != nullptr) << c.text;
        // The text is compared only when it was both expected and found; a mismatch between the
        // two has already been reported above.
        if (c.expected && found) {
            EXPECT_EQ(text, c.expected) << c.text;
        }
        if (!found) {
            EXPECT_EQ(text, L"unchanged") << c.text;
        }
        EXPECT_EQ(invalid, c.invalid) << c.text;
    }
}

// Reads the two source files themselves, not through the module, and compares them with one list
// that holds both languages side by side.
TEST(StringTable, ModuleTablesHoldEveryTextInBothLanguages)
{
    struct Entry {
        unsigned id;
        const wchar_t* english;
        const wchar_t* german;
    };
    // Texts must match to the letter, trailing blanks included, as in "Suche... ". The ids skip
    // 115, which a later test uses as an id without an entry.
    const Entry entries[] = {
        {101, L"Vantro", L"Vantro"},
        {102, L"Searching...", L"Suche... "},
        {103, L"No prices found", L"keine Preise gefunden "},
        {104, L"Prices found", L"Preise gefunden"},
        {105, L"Go back to %s at %s", L"Zur\u00fcck zum %s auf %s"},
        {106, L"More shops...", L"Mehr Shops..."},
        {107, L"Less shops...", L"Weniger Shops..."},
        {108, L"There is a new version of the Vantro plugin available. Do you want to download it?",
         L"Es steht eine neue Verison des Vantro-Plugins zur Verf\u00fcgung. Wollen Sie es herunterladen?"},
        {109, L"All running IE Windows will be closed before toolbar's Uninstall. Continue?",
         L"Um die Installation von Vantro abzuschlie\u00dfen muss der Internet Explorer geschlossen werden. "
         L"Fortsetzen?"},
        {110, L"Warning", L"Warnung"},
        {111, L"Downloading update (%d k / %d k)", L"Update wird heruntergeladen (%d k / %d k)"},
        {112, L"Shipping cost", L"Versandkosten"},
        {113, L"Stock status", L"Lagerbestand"},
        {114, L"Visit Shop", L"Zum Shop"},
        {116, L"Coupons available", L"Gutscheine erh\u00e4ltlich"},
        {117, L"Deals", L"Angebote"},
        {118, L"Coupons", L"Gutscheine"},
    };
    for (const char* lang : {"en", "de"}) {
        int invalid = -1;
        auto table = platform::CStringTable::Parse(ReadAll(SourceResources() / ("strings." + std::string(lang) + ".txt")),
                                                   &invalid);
        EXPECT_EQ(invalid, 0) << lang;
        // The ids listed above are distinct, so an equal count plus a successful lookup of each
        // one leaves no room for an extra entry in the file.
        EXPECT_EQ(table.Size(), std::size(entries)) << lang;
        for (const Entry& e : entries) {
            std::wstring text;
            ASSERT_TRUE(table.Find(e.id, text)) << lang << " " << e.id;
            // The language is turned into a string first, since == on two character pointers would
            // compare addresses.
            EXPECT_EQ(text, std::string(lang) == "de" ? e.german : e.english) << lang << " " << e.id;
        }
    }
}

// Sets the three variables that decide the language. Null removes a variable while "" sets it to
// an empty value, two states that the cases below tell apart.
void SetLocale(const char* all, const char* messages, const char* lang)
{
    auto set = [](const char* name, const char* value) {
        // The last argument of setenv replaces an existing value; without it the settings of the
        // previous case or of the user's shell would stay.
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    };
    set("LC_ALL", all);
    set("LC_MESSAGES", messages);
    set("LANG", lang);
}

// Switches the locale again and again within one process, so both functions have to look at the
// environment anew and may not hold on to the first answer.
TEST(ModuleResources, LanguageFollowsTheLocale)
{
    struct Case {
        const char* all;
        const char* messages;
        const char* lang;
        const char* language;
        const wchar_t* string114;
    };
    // LC_ALL goes before LC_MESSAGES, and that before LANG: with C.UTF-8 in LC_ALL a German LANG
    // has no effect. Territory, encoding and modifier are dropped, so de_AT@euro gives de. Empty
    // variables count as not set, which lets fr_FR through in the sixth case. There the language
    // is fr, yet the text is English, as there is no French table.
    const Case cases[] = {
        {"de_DE.UTF-8", nullptr, nullptr, "de", L"Zum Shop"},
        {"de_AT@euro", nullptr, "en_US.UTF-8", "de", L"Zum Shop"},
        {"C.UTF-8", nullptr, "de_DE.UTF-8", "en", L"Visit Shop"},
        {nullptr, "de_CH.UTF-8", "en_GB.UTF-8", "de", L"Zum Shop"},
        {nullptr, nullptr, "de", "de", L"Zum Shop"},
        {"", "", "fr_FR.UTF-8", "fr", L"Visit Shop"},
        {nullptr, nullptr, nullptr, "en", L"Visit Shop"},
        {"POSIX", nullptr, nullptr, "en", L"Visit Shop"},
    };
    for (const Case& c : cases) {
        SetLocale(c.all, c.messages, c.lang);
        EXPECT_EQ(platform::UserInterfaceLanguage(), c.language) << (c.all ? c.all : "-");
        EXPECT_EQ(vantro::LoadModuleString(vantro::IDS_VISIT_SHOP), c.string114) << (c.all ? c.all : "-");
    }
    // Back to German, to look up a text whose trailing blank must survive the whole way from the
    // file.
    SetLocale("de_DE.UTF-8", nullptr, nullptr);
    EXPECT_EQ(vantro::LoadModuleString(vantro::IDS_NO_PRICES), L"keine Preise gefunden ");
    EXPECT_EQ(vantro::LoadModuleString(115), L"");     // not in the table: empty
    EXPECT_EQ(vantro::LoadModuleString(100), L"");
}

TEST(ModuleResources, UnknownLanguageFileFallsBackToEnglishAndMissingFolderIsEmpty)
{
    // The object reports the language it really loaded, en, and not the one asked for.
    auto fr = platform::CResourceModule::Load(SourceResources(), "fr");
    EXPECT_EQ(fr.Language(), "en");
    std::wstring text;
    EXPECT_TRUE(fr.LoadString(118, text));
    EXPECT_EQ(text, L"Coupons");

    // A language that looks like a path must not become part of a file name. It is treated like an
    // unknown one and ends in English.
    auto hostile = platform::CResourceModule::Load(SourceResources(), "../resources/strings");
    EXPECT_EQ(hostile.Language(), "en");

    // Loading from a missing folder still returns a usable object: the language is empty, and
    // strings, icons and pictures are all reported as not found.
    auto none = platform::CResourceModule::Load(SourceResources() / "no-such-folder", "de");
    EXPECT_EQ(none.Language(), "");
    EXPECT_FALSE(none.LoadString(101, text));
    EXPECT_EQ(none.LoadIcon(203), nullptr);
    EXPECT_FALSE(none.LoadHtmlResource("208"));
}

TEST(ModuleResources, TheBuildPutsTheResourcesBesideTheModule)
{
    // Uses the folder in the build output, not the sources, and so fails if the build did not copy
    // them. One string, one icon and one picture stand for the three kinds.
    const std::filesystem::path beside = std::filesystem::path(std::getenv("VANTRO_BUILD_DIR")) / "lib" / "resources";
    auto module = platform::CResourceModule::Load(beside, "de");
    std::wstring text;
    ASSERT_TRUE(module.LoadString(113, text));
    EXPECT_EQ(text, L"Lagerbestand");
    EXPECT_NE(module.LoadIcon(204), nullptr);
    EXPECT_TRUE(module.LoadHtmlResource("pfeilani.gif"));
}

// Compares the two logos pixel by pixel: the same shape, one with colour and one in pure grey.
TEST(Icons, LogoInColourAndInGrey)
{
    const platform::Icon* colour = vantro::LoadModuleIcon(vantro::IDI_LOGO);
    const platform::Icon* grey = vantro::LoadModuleIcon(vantro::IDI_LOGO_GREY);
    ASSERT_NE(colour, nullptr);
    ASSERT_NE(grey, nullptr);
    // Opaque counts pixels with alpha 255, clear those with alpha 0. A partly transparent pixel
    // adds 0 to clear and so counts as neither.
    int colourful = 0, opaque = 0, clear = 0;
    for (const platform::Icon* icon : {colour, grey}) {
        EXPECT_EQ(icon->width, 16);
        EXPECT_EQ(icon->height, 16);
        // 16 times 16 pixels. The test stops here if the number differs, so the loops below do not
        // read past the end.
        ASSERT_EQ(icon->pixels.size(), 256u);
    }
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // A pixel holds alpha in the top byte, then red, green and blue: shifting by 24 gives
            // the alpha, by 16 and masking gives the red.
            uint32_t c = colour->At(x, y), g = grey->At(x, y);
            EXPECT_EQ(c >> 24, g >> 24) << "same shape at " << x << "," << y;
            uint32_t r = (g >> 16) & 0xFF, gr = (g >> 8) & 0xFF, b = g & 0xFF;
            EXPECT_TRUE(r == gr && gr == b) << "grey at " << x << "," << y;
            // Red differing from blue is taken as the sign of colour, and pixels with an alpha of
            // 128 or less are left out because they hardly show.
            if (((c >> 16) & 0xFF) != (c & 0xFF) && (c >> 24) > 128)
                ++colourful;
            ((c >> 24) == 255 ? opaque : clear) += (c >> 24) == 255 || (c >> 24) == 0;
        }
    // Lower bounds, not exact counts: they rule out a blank, grey or fully filled picture without
    // tying the test to each pixel.
    EXPECT_GT(colourful, 20);
    EXPECT_GT(opaque, 50);
    EXPECT_GT(clear, 20);
    // The top left corner is transparent, the tag's body is orange.
    EXPECT_EQ(colour->At(0, 0) >> 24, 0u);
}

TEST(Icons, MalformedIconFilesGiveNothing)
{
    const std::string good = ReadAll(SourceResources() / "icons" / "203.ico");
    // The unchanged file must parse first, or the refusals below would prove nothing about the
    // changed bytes.
    ASSERT_TRUE(platform::ParseIconFile(good));
    // Changes one byte in a copy, so a refusal can be traced to that byte alone.
    auto with = [&](size_t at, char value) {
        std::string s = good;
        s[at] = value;
        return s;
    };
    // The offsets follow the icon format: 6 bytes of header and 16 for the single directory entry
    // make 22, where the 40-byte bitmap header begins. The 21-byte sample is thus one byte short
    // of a complete directory. In the entry the image size is at 8 and its offset at 12; in the
    // bitmap header the height is at 8, the bit depth at 14 and the compression at 16.
    const std::string bad[] = {
        "",
        good.substr(0, 21),
        good.substr(0, 22 + 40 + 100),          // pixels cut short
        with(2, 2),                             // a cursor file, not an icon
        with(22 + 14, 24),                      // 24 bits per pixel
        with(22 + 16, 1),                       // compressed
        with(22 + 8, 33),                       // odd doubled height
        with(6 + 12, char(0xF0)),               // image offset past the end
        with(6 + 8, char(0xFF)),                // image size past the end
    };
    for (const std::string& b : bad)
        EXPECT_FALSE(platform::ParseIconFile(b)) << b.size();
}

// Width and height of a PNG (IHDR) or GIF (logical screen), and the number of GIF frames.
struct PictureSize {
    // All zero for data of an unknown format, which matches none of the expected sizes.
    int width = 0, height = 0, frames = 0;
};

// Reads the size straight from the bytes. The cast keeps values above 127 from turning negative,
// and at() throws when the data is too short.
PictureSize SizeOf(const std::string& b)
{
    auto u8 = [&](size_t i) { return static_cast<unsigned char>(b.at(i)); };
    PictureSize s;
    if (b.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) {
        // PNG stores numbers with the highest byte first. The width begins at 16, after the
        // signature of 8 bytes and the length and type of the first chunk; a width of 242 is 00 00
        // 00 F2.
        s.width = (u8(16) << 24) | (u8(17) << 16) | (u8(18) << 8) | u8(19);
        s.height = (u8(20) << 24) | (u8(21) << 16) | (u8(22) << 8) | u8(23);
        s.frames = 1;
    } else if (b.compare(0, 6, "GIF89a") == 0) {
        // GIF uses two bytes with the lower one first, so a width of 58 is 3A 00.
        s.width = u8(6) | (u8(7) << 8);
        s.height = u8(8) | (u8(9) << 8);
        // Searches for the three marker bytes at each position and does not walk the blocks. That
        // is enough for the caller, which asks only for more than one frame.
        for (size_t i = 0; i + 9 < b.size(); ++i)   // graphic control blocks, one per frame
            if (u8(i) == 0x21 && u8(i + 1) == 0xF9 && u8(i + 2) == 4)
                ++s.frames;
    }
    return s;
}

TEST(Pictures, EveryOverlayPictureHasItsSize)
{
    struct Case {
        const char* name;
        int width, height;
        const char* mime;
    };
    // Most names have no extension, so the expected type shows that it comes from the picture that
    // was found and not from the name asked for.
    const Case cases[] = {
        {"zelkoHead.png", 242, 63, "image/png"}, {"208", 33, 33, "image/png"},  {"205", 242, 11, "image/png"},
        {"206", 242, 6, "image/png"},            {"210", 20, 20, "image/png"},  {"211", 20, 20, "image/png"},
        {"212", 486, 10, "image/png"},           {"213", 58, 35, "image/png"},  {"214", 486, 79, "image/png"},
        {"215", 120, 2, "image/png"},            {"216", 486, 31, "image/png"}, {"217", 486, 31, "image/png"},
        {"218", 242, 64, "image/png"},           {"219", 242, 64, "image/png"}, {"220", 30, 22, "image/png"},
        {"pfeilani.gif", 58, 54, "image/gif"},
    };
    const auto& module = vantro::GetModuleResources();
    for (const Case& c : cases) {
        auto res = module.LoadHtmlResource(c.name);
        // Ends the test at a missing picture, because the lines below access the result without a
        // further check.
        ASSERT_TRUE(res) << c.name;
        EXPECT_EQ(res->mimeType, c.mime) << c.name;
        PictureSize size = SizeOf(res->bytes);
        EXPECT_EQ(size.width, c.width) << c.name;
        EXPECT_EQ(size.height, c.height) << c.name;
    }
    // The result is used unchecked here, as the loop has already loaded this picture.
    EXPECT_GT(SizeOf(module.LoadHtmlResource("pfeilani.gif")->bytes).frames, 1) << "the arrow is animated";
}

TEST(Pictures, ResourceNamesCannotLeaveThePictureFolder)
{
    const auto& module = vantro::GetModuleResources();
    // Covers the empty name, parent folders, a hidden file, both kinds of slash, an absolute path
    // and an encoded slash. Even html/208.png is refused: a name has to be a plain one, without
    // folders.
    for (const char* name : {"", "../strings.en.txt", "..", ".hidden", "html/208.png", "/etc/passwd", "208\\x",
                             "icons%2f203.ico"})
        EXPECT_FALSE(module.LoadHtmlResource(name)) << name;
    // A well-formed name without a picture gives the same empty result as a refused one.
    EXPECT_FALSE(module.LoadHtmlResource("999"));
}

TEST(Pictures, ResourceAddresses)
{
    struct Case {
        const char* url;
        bool ok;
        const char* module;
        const char* name;
    };
    const Case cases[] = {
        {"res://Vantro.dll/208", true, "Vantro.dll", "208"},
        {"RES://Vantro.dll/zelkoHead.png", true, "Vantro.dll", "zelkoHead.png"},
        {"res://Vantro.dll/23/pfeilani.gif?x#y", true, "Vantro.dll", "pfeilani.gif"},
        {"res://Vantro.dll/", false, "", ""},
        {"res://Vantro.dll", false, "", ""},
        {"res:///208", false, "", ""},
        {"http://Vantro.dll/208", false, "", ""},
        {"res://", false, "", ""},
    };
    for (const Case& c : cases) {
        std::string module, name;
        EXPECT_EQ(platform::ParseResourceUrl(c.url, module, name), c.ok) << c.url;
        // The two outputs are compared after success only; what they hold after a refusal is left
        // open.
        if (c.ok) {
            EXPECT_EQ(module, c.module) << c.url;
            EXPECT_EQ(name, c.name) << c.url;
        }
    }
}

} // namespace
