/*
 * Generates the overlay's CSS from a constant table of rules. For each rule BuildOverlayStyleSheet
 * picks the declarations that suit the document's mode, and Expand replaces the font and picture
 * placeholders in them. The text is built afresh on each call and no state is kept, so the result
 * depends only on the mode and the module name. Table order is output order, and the cascade
 * relies on it.
 */
#include "addon/display/OverlayStyle.h"

#include "addon/display/MarkupText.h"

namespace vantro {

namespace {

// Each rule: selector, declarations for quirks documents, declarations for standards documents
// (null: the same). "$F" is the font list, "$I(" starts a picture address: "$I(208)" becomes
// url(res://<module>/208).
struct Rule {
    // Copied to the sheet as it stands; placeholders are expanded in declarations only.
    const wchar_t* selector;
    // Must not be null: it also serves standards documents when the rule has no variant of its
    // own.
    const wchar_t* quirks;
    // Replaces the whole quirks list and is not merged with it, so a change to a shared
    // declaration such as a colour has to be made in both strings.
    const wchar_t* standards;
};

// The variants mostly offset the box model: in quirks mode Internet Explorer counts padding inside
// width, in standards mode it is added. The offers area is 242px wide either way (232 + 5 + 5),
// and the popup's left column 343px (300 + 15 + 28). Cells need their own font size in quirks
// mode, where tables do not inherit it. Order matters between selectors of equal weight: the
// .vx_left and .vx_right rules must follow their shared rule to override its top padding, and
// a.highlight wins over the noshipping colour by coming later.
constexpr Rule kRules[] = {
    {L"#vantro",
     L"position: absolute; z-index: 999999; top: 15px; left: 15px; width: 242px; display: block; font-family: $F; "
     L"color: #999999; font-size: 12px; font-weight: bold",
     nullptr},
    {L".bigAndBold", L"font-size: 14px; font-weight: bold", nullptr},
    {L"#vantro .vx_clearer", L"float: none; clear: both", nullptr},
    {L"#vantro a", L"color: #666666; font-weight: bold; font-size: 11px; text-decoration: none; font-family: $F",
     nullptr},
    {L"#vantro a:hover", L"color: #ec5b14; font-family: $F", nullptr},
    {L"#vantro a[noshipping=\"true\"]", L"color: #589346", nullptr},
    {L"#vantroLogo",
     L"width: 242px; height: 63px; background: $I(zelkoHead.png) no-repeat; display: block; cursor: move", nullptr},
    {L"#vantroClose", L"float: right", nullptr},
    {L"#vantroClose a", L"width: 33px; height: 33px; display: block", nullptr},
    {L"#vantroClose a:hover", L"background: $I(208) no-repeat", nullptr},
    {L"#vantroItems",
     L"font-family: $F; display: block; padding: 0 5px 5px 5px; width: 242px; background: $I(205) repeat-y",
     L"font-family: $F; display: block; padding: 0 5px 5px 5px; width: 232px; background: $I(205) repeat-y"},
    {L"#vantroFooter", L"width: 242px; height: 6px; background: $I(206) no-repeat; display: block", nullptr},
    {L"#vantro td",
     L"border: 0px; border-bottom: 1px dotted #999999; padding: 5px 5px 5px 5px; text-align: right; font-size: 12px",
     L"border: 0px; border-bottom: 1px dotted #999999; padding: 5px 5px 5px 5px; text-align: right"},
    {L"#vantro tr:hover", L"background-color: #f3f3f3", nullptr},
    {L"#vantro a.highlight", L"color: #e1001a", nullptr},
    {L"#vantro a.more",
     L"display: block; margin: 10px 0 0 0; color: #666666; text-align: right; font-weight: bold; padding-right: 15px",
     nullptr},
    {L"#vantro .vx_info", L"cursor: pointer; width: 20px; height: 20px; background: $I(210) no-repeat", nullptr},
    {L"#vantro .vx_info:hover", L"background-image: $I(211)", nullptr},
    {L"#vantro #vx_productInfo",
     L"font-family: $F; display: block; position: absolute; border: 2px solid #a6a6a6; width: 486px; "
     L"z-index: 999999; left: 240px; top: 70px; visibility: hidden; background: $I(212) repeat-y; padding-bottom: 2px",
     L"font-family: $F; display: block; position: absolute; border: 2px solid #a6a6a6; width: 486px; "
     L"z-index: 999999; left: 240px; top: 70px; visibility: hidden; background: $I(212) repeat-y"},
    {L"#vantro #vx_productInfo .vx_pfeil",
     L"display: block; position: absolute; width: 58px; height: 35px; z-index: 999999; left: -30px; top: 57px; "
     L"background: $I(213)",
     nullptr},
    {L"#vantro #vx_productInfo .vx_header", L"background: $I(214) no-repeat; width: 486px; height: 79px", nullptr},
    {L"#vantro #vx_productInfo .vx_header h1",
     L"font-family: $F; width: 343px; color: #e1001a; font-weight: bold; font-style: italic; font-size: 14px; "
     L"letter-spacing: 0px; margin: 0; padding: 9px 5px 5px 28px; line-height: 16px; float: left",
     L"font-family: $F; width: 310px; color: #e1001a; font-weight: bold; font-size: 14px; "
     L"letter-spacing: 0px; margin: 0; padding: 9px 5px 5px 28px; line-height: 16px; float: left"},
    {L"#vantro #vx_productInfo h2",
     L"font-family: $F; font-size: 12px; color: #ed7715; margin: 0; padding: 0; line-height: 14px", nullptr},
    {L"#vantro #vx_productInfo .vx_header .vx_price",
     L"font-family: $F; width: 122px; text-align: center; color: #FFFFFF; font-size: 18px; font-weight: bold; "
     L"float: right; margin: 22px 12px 0 0",
     nullptr},
    {L"#vantro #vx_productInfo .vx_left, #vantro #vx_productInfo .vx_right",
     L"font-family: $F; float: left; padding-top: 10px", nullptr},
    {L"#vantro #vx_productInfo .vx_left",
     L"font-family: $F; width: 343px; padding: 0px 15px 0 28px; font-size: 10px; font-weight: normal; "
     L"color: #7a7a7a; line-height: 17px",
     L"font-family: $F; width: 300px; padding: 0px 15px 0 28px; font-size: 10px; font-weight: normal; "
     L"color: #7a7a7a; line-height: 17px"},
    {L"#vantro #vx_productInfo .vx_left .vx_image",
     L"width: 100px; height: 100px; border: 1px solid #b1b1b1; float: right; margin: 0 0 10px 10px", nullptr},
    {L"#vantro #vx_productInfo .vx_right", L"width: 117px; padding: 0 12px 0 24px",
     L"width: 117px; padding: 0 12px 0 14px"},
    {L".vx_shoplogo", L"border: 1px solid #b1b1b1; background: #FFFFFF; padding: 3px 13px; margin: 0 0 7px 0",
     nullptr},
    {L"#vantro #vx_productInfo .vx_right .vx_eintrag",
     L"font-family: $F; display: block; padding: 0 0 6px 0; margin: 0 0 6px 0; background: $I(215) no-repeat bottom; "
     L"color: #7a7a7a; font-size: 11px; font-weight: normal",
     nullptr},
    {L"#vantro #vx_productInfo .vx_bottom a",
     L"font-family: $F; background: $I(216) no-repeat; width: 486px; display: block; height: 27px; "
     L"text-align: center; color: #fff; font-size: 16px; text-transform: uppercase; padding-top: 4px; "
     L"margin-top: 10px",
     nullptr},
    {L"#vantro #vx_productInfo .vx_bottom a:hover", L"background-image: $I(217)", nullptr},
    {L"#vantro #vantroCoupon",
     L"display: block; text-decoration: none; font-size: 12px; padding: 0 0 0 0; position: relative; width: 242px; "
     L"background: $I(218) no-repeat bottom; margin: 0 0 10px -5px; height: 64px; font-weight: bold",
     nullptr},
    {L"#vantro #vantroCoupon:hover", L"background: $I(219) no-repeat bottom", nullptr},
    {L".vx_arrow", L"float: left; width: 58px; height: 54px; margin: 5px 0 0 5px", nullptr},
    {L".vx_content", L"float: left; width: 179px; padding: 10px 0 0 0", nullptr},
    {L".vx_content.vx_single", L"padding-top: 22px", nullptr},
    {L"#vantro #vantroCoupon a .vx_eintrag",
     L"float: none; clear: both; display: block; height: 22px; border: none; text-decoration: none", nullptr},
    {L"#vantro #vantroCoupon a .vx_number",
     L"-moz-background-clip: 0; display: block; float: left; width: 30px; height: 19px; padding: 3px 0 0 0; "
     L"text-align: center; background: $I(220) no-repeat; border: 0; margin: 0 5px 0 0; text-decoration: none; "
     L"color: #000; font-weight: bold",
     nullptr},
    {L"#vantro #vantroCoupon a .vx_text", L"float: left; padding: 3px 0; font-weight: bold", nullptr},
    {L"#vantro #vantroCoupon a .vx_clearer", L"float: none; clear: both", nullptr},
    {L"#vantro #vantroCoupon a",
     L"color: #FFF; text-decoration: none; font-weight: bold; text-transform: uppercase; cursor: pointer", nullptr},
    {L"#vantro #vantroCoupon a:hover", L"color: #000", nullptr},
};

// Fails the build when a rule is added or lost by accident; a deliberate change must update this
// number and the count given in the header.
static_assert(std::size(kRules) == 43);

// The family name with a space is quoted, so the finished sheet contains double quotes and cannot
// be placed unescaped in a double-quoted attribute.
constexpr wchar_t kFontList[] = L"\"trebuchet MS\", Arial, Helvetica, sans-serif";

// Makes a single pass from left to right. Inserted text goes straight to the output and is not
// scanned again, so a placeholder inside the module name or font list would not be expanded.
std::wstring Expand(std::wstring_view decls, std::wstring_view module)
{
    std::wstring out;
    for (size_t i = 0; i < decls.size(); ++i) {
        // compare() clips its range at the end of the text, so a "$" in last position is simply
        // unequal and gets copied like any other character.
        if (decls.compare(i, 2, L"$F") == 0) {
            out += kFontList;
            // Skips the "F"; the loop's own increment steps past the "$".
            ++i;
        } else if (decls.compare(i, 3, L"$I(") == 0) {
            // Each "$I(" in the table must have its closing parenthesis. Without one, close would
            // be npos, and the loop's increment would wrap i to 0 and start over without end.
            const size_t close = decls.find(L')', i);
            out += L"url(res://";
            out += module;
            out += L"/";
            // The resource is what lies between the parentheses: for "$I(208)" at i = 10, close is
            // 16, so 16 - 10 - 3 = 3 characters are taken from position 13, giving "208".
            out += decls.substr(i + 3, close - i - 3);
            out += L")";
            // Leaves i on the parenthesis, which has already been written, so that the next round
            // starts behind it.
            i = close;
        } else {
            out.push_back(decls[i]);
        }
    }
    return out;
}

} // namespace

std::wstring BuildOverlayStyleSheet(bool quirks, std::wstring_view moduleName)
{
    // The module name goes into url(...) unquoted: keep only characters that cannot end it.
    std::wstring module;
    // Other characters are dropped, not escaped: "My Bar(1).dll" becomes "MyBar1.dll". The picture
    // addresses therefore match the module only if its name consists of kept characters. The
    // explicit ASCII ranges make the result independent of the locale.
    for (wchar_t c : moduleName)
        if ((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'.' ||
            c == L'_' || c == L'-')
            module.push_back(c);
    std::wstring sheet;
    for (const Rule& rule : kRules) {
        sheet += rule.selector;
        sheet += L" {";
        // The null test has to come before standards is used, because a string view cannot be made
        // from a null pointer.
        sheet += Expand(quirks || !rule.standards ? rule.quirks : rule.standards, module);
        // The declaration lists carry no final semicolon; CSS does not need one before the closing
        // brace.
        sheet += L"}\n";
    }
    return sheet;
}

} // namespace vantro
