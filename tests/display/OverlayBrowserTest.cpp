// The overlay in a real headless Chromium: pages served by vantro-devserver in quirks and in
// standards mode, the panel written by the layer toast through the document calls, and the
// page script driven with real mouse input.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "addon/core/ClassIds.h"
#include "addon/core/ModuleResources.h"
#include "addon/display/ToastMethods.h"
#include "host/ChromiumPage.h"
#include "host/PngImage.h"
#include "tests/display/TestTab.h"
#include "tests/support/DevServerProcess.h"
#include "tests/support/TempDir.h"

namespace {

using host::CChromiumPage;
using platform::cdp::CCdpConnection;
using platform::cdp::Json;
using namespace std::chrono_literals;

// Holds no opening html tag and no doctype. The constructor puts one of two openings before it, so
// the two served pages have the same body and differ only in layout mode.
const char kBody[] =
    "<head><title>Kettles</title></head><body><h1>Blue Kettle XL 2000</h1>"
    "<p>A shop page. The panel is written into it.</p></body></html>\n";

// Widens byte by byte without decoding, so it gives the right text for ASCII input only, such as
// the server addresses passed here.
std::wstring Wide(const std::string& ascii)
{
    return std::wstring(ascii.begin(), ascii.end());
}

struct Point {
    double x = 0, y = 0;
};

// Owns one server, one browser and one page for a single test. Call Open first and Show after it,
// because the panel is written into the document that is loaded at that moment.
class OverlayPage {
public:
    // The order matters: the files exist before the server starts, and the callbacks are filled in
    // before Start takes them. The tab is built last, on a page that is already running.
    OverlayPage()
    {
        // Without a doctype the browser lays the page out in quirks mode. The next file differs
        // only by its doctype, which selects standards mode.
        vantro::test::WriteFile(m_root / "quirks.html", std::string("<html>") + kBody);
        vantro::test::WriteFile(m_root / "standards.html", std::string("<!DOCTYPE html>\n<html>") + kBody);
        const auto fixtures = vantro::test::SourceDir() / "tests" / "display" / "fixtures";
        // Copied beside the pages so that tests can use the pictures by server address, as the
        // screenshot test does with /kettle.png.
        for (const char* picture : {"kettle.png", "logo-teapot.png", "logo-depot.png"})
            vantro::test::WriteFile(m_root / picture, vantro::test::ReadFile(fixtures / picture));
        m_server = std::make_unique<vantro::test::DevServerProcess>(m_root.path());
        m_chromium = CCdpConnection::Launch();
        page = std::make_unique<CChromiumPage>(m_chromium, m_chromium->CreateTarget());
        host::PageCallbacks callbacks;
        // Lets each document request go on unchanged, as these tests have nothing to alter in the
        // page itself.
        callbacks.onDocumentRequest = [this](const host::DocumentRequest& r) { page->ContinueRequest(r.requestId); };
        // Only main frame addresses are kept, since Open looks for the address it navigated to.
        // The lock pairs with the one Open holds while it checks the list.
        callbacks.onFrameLoaded = [this](const std::string&, const std::string& url, bool main) {
            std::lock_guard lock(m_mutex);
            if (main)
                m_loaded.push_back(url);
            m_changed.notify_all();
        };
        // Answers only for the exact module name Vantro.dll and takes the bytes from the module's
        // own resources. Another module or an unknown name gives nullopt.
        callbacks.resolveResource = [](const std::string& module, const std::string& name)
            -> std::optional<host::PageResource> {
            if (module != "Vantro.dll")
                return std::nullopt;
            auto res = vantro::GetModuleResources().LoadHtmlResource(name);
            if (!res)
                return std::nullopt;
            return host::PageResource{res->mimeType, res->bytes};
        };
        page->Start(callbacks);
        // A script error of the popup would open an alert box: note it and close it.
        page->Session().Subscribe("Page.javascriptDialogOpening", [this](const std::string&, const Json& params,
                                                                         const std::string&) {
            {
                // The lock covers only the push, so it is already released when the reply to the
                // dialog is posted.
                std::lock_guard lock(m_mutex);
                dialogs.push_back(params.value("message", std::string()));
            }
            // An open alert blocks the page's script, so later Eval calls could not finish until
            // it is answered.
            page->Session().Post("Page.handleJavaScriptDialog", {{"accept", true}});
        });
        tab = std::make_unique<displaytest::TestTab>(*page);
        browser = tab->browser;
    }

    // Closes by hand rather than leaving it to the members. The callbacks use the mutex and the
    // lists, and page is declared before those, so implicit destruction would take them away while
    // page still existed. The browser pointer is let go before its tab, and the page is closed
    // before the connection it runs on.
    ~OverlayPage()
    {
        browser.Release();
        tab.reset();
        page->Close();
        m_chromium->Close();
    }

    // Returns once the main frame has reported exactly this address. Loaded addresses stay in the
    // list, so the wait means something only for an address this object has not opened before.
    void Open(const std::string& path)
    {
        const std::string url = m_server->url() + path;
        page->Navigate(url);
        std::unique_lock lock(m_mutex);
        // The condition is tested before the first wait, so a load that finished early is not
        // missed. On a timeout the ASSERT leaves only this function; the calling test goes on with
        // its next line.
        ASSERT_TRUE(m_changed.wait_for(lock, 30s, [&] {
            return std::find(m_loaded.begin(), m_loaded.end(), url) != m_loaded.end();
        })) << url;
    }

    std::string ServerUrl() const { return m_server->url(); }

    // Writes the panel as the layer toast does, with a callback in place of the click helper. The
    // callback notes the id of each element handed over, so a test can check which were subscribed
    // and how often.
    void Show(const vantro::OfferList& offers, const vantro::CouponList& coupons)
    {
        vantro::CToastMethodLayer layer;
        layer.ShowIn(browser, offers, coupons, [this](IHTMLElement* e) {
            CComBSTR id;
            e->get_id(&id);
            subscribed.push_back(platform::com::BstrText(id));
        });
    }

    Json Eval(const std::string& expression) { return page->Evaluate(expression); }

    // Gives viewport coordinates, the same system Mouse sends. A box at left 15 and 242 wide has
    // its centre at x = 136, and dx and dy shift from there. The selector must match an element,
    // and nothing is scrolled into view.
    Point CenterOf(const std::string& selector, double dx = 0, double dy = 0)
    {
        // Dumping the selector as JSON turns it into a quoted script string, so quotes inside it
        // need no care from the caller.
        Json r = Eval("(function(){ var r = document.querySelector(" + Json(selector).dump() +
                      ").getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })()");
        return {r[0].get<double>() + dx, r[1].get<double>() + dy};
    }

    // pressed says whether the left button is down after the event. A drag move therefore sends
    // button left, buttons 1 and clickCount 0, while a release sends left, 0 and 1. The count of 1
    // on press and release is what lets the browser make a click of them.
    void Mouse(const std::string& type, Point p, bool pressed = false)
    {
        Json params = {{"type", type}, {"x", p.x}, {"y", p.y}, {"button", pressed || type != "mouseMoved" ? "left" : "none"},
                       {"buttons", pressed ? 1 : 0}, {"clickCount", type == "mouseMoved" ? 0 : 1}};
        page->Session().Call("Input.dispatchMouseEvent", params);
    }
    void MoveTo(Point p, bool pressed = false) { Mouse("mouseMoved", p, pressed); }
    // Moves there first, as a real pointer would, so hover handlers have run before the press.
    void Click(Point p)
    {
        MoveTo(p);
        Mouse("mousePressed", p, true);
        Mouse("mouseReleased", p, false);
    }

    // Returns a copy taken under the lock, because the dialog handler may add to the list at the
    // same time.
    std::vector<std::string> Dialogs()
    {
        std::lock_guard lock(m_mutex);
        return dialogs;
    }

    std::unique_ptr<CChromiumPage> page;
    std::unique_ptr<displaytest::TestTab> tab;
    CComPtr<IWebBrowser2> browser;
    std::vector<std::wstring> subscribed;

private:
    // Declared before the server, so it is destroyed after it and the folder outlives the process
    // that serves from it.
    vantro::test::TempDir m_root{"vantro-overlay"};
    std::unique_ptr<vantro::test::DevServerProcess> m_server;
    std::shared_ptr<CCdpConnection> m_chromium;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_loaded;
    std::vector<std::string> dialogs;
};

// The index runs through the values so that a test can tell which offer it sees: i = 2 gives Store
// 2, price 42.90, "ships in 3 days" and an address with /store2/.
vantro::COffer MakeOffer(int i)
{
    vantro::COffer o;
    o.text = L"Blue Kettle XL 2000 offer " + std::to_wstring(i);
    o.shop = L"Store " + std::to_wstring(i);
    o.price = std::to_wstring(40 + i) + L".90";
    o.curr = L"EUR";
    o.shipping = L"4.90";
    o.stockstatus = L"ships in " + std::to_wstring(i + 1) + L" days";
    o.description = L"The blue kettle. 1.7 litres";
    o.url = L"http://127.0.0.1:9/store" + std::to_wstring(i) + L"/kettle";
    return o;
}

// Seven is two more than the five rows the panel shows at first, so the toggle has rows to hide.
vantro::OfferList SevenOffers()
{
    vantro::OfferList offers;
    for (int i = 0; i < 7; ++i)
        offers.push_back(MakeOffer(i));
    return offers;
}

// Both values are passed as text, not numbers, which lets a test put markup in place of a count.
vantro::CouponList Coupons(const wchar_t* coupon, const wchar_t* deal)
{
    vantro::CouponRecord r;
    r.name = L"127.0.0.1";
    r.coupon = coupon;
    r.deal = deal;
    return {r};
}

// Which rows of the offers table the layout shows.
std::string VisibleRows(OverlayPage& p)
{
    // Gives one letter for each row, in order: v for a row with height, a dash for one without.
    // Seven offers with the last two hidden read "vvvvv--".
    return p.Eval("[...document.getElementById('vantroItemsTable').tBodies[0].rows]"
                  ".map(r => r.offsetHeight > 0 ? 'v' : '-').join('')")
        .get<std::string>();
}

// The parameter is true for quirks mode. Each TEST_P below runs once in each mode, with its own
// server and browser.
class OverlayInMode : public ::testing::TestWithParam<bool> {
protected:
    bool Quirks() const { return GetParam(); }
    std::string PagePath() const { return Quirks() ? "/quirks.html" : "/standards.html"; }
};

TEST_P(OverlayInMode, AppearsWithItsRowsSheetScriptAndPictures)
{
    OverlayPage p;
    p.Open(PagePath());
    EXPECT_EQ(p.Eval("document.compatMode"), Quirks() ? "BackCompat" : "CSS1Compat");
    p.Show(SevenOffers(), Coupons(L"3", L"2"));

    EXPECT_EQ(p.Eval("document.querySelectorAll('#vantro').length"), 1);
    EXPECT_EQ(p.Eval("document.getElementById('vantro').parentNode === document.body"), true);
    EXPECT_EQ(p.Eval("document.body.lastElementChild.id"), "vantro");
    EXPECT_EQ(VisibleRows(p), "vvvvv--");
    EXPECT_EQ(p.Eval("document.querySelector('#vantro a.more').textContent"), "More shops...");
    // The sheet of the document's mode.
    EXPECT_EQ(p.Eval("getComputedStyle(document.getElementById('vantroItems')).width"), Quirks() ? "242px" : "232px");
    // A second mark of the chosen sheet, independent of the width: the header is italic in the
    // quirks sheet only.
    EXPECT_EQ(p.Eval("getComputedStyle(document.getElementById('vx_priHeader')).fontStyle"),
              Quirks() ? "italic" : "normal");
    EXPECT_EQ(p.Eval("getComputedStyle(document.getElementById('vx_productInfo')).visibility"), "hidden");
    // The panel's outer box must come out the same in both modes, although the computed width of
    // the offers area above differs by 10 pixels.
    EXPECT_EQ(p.Eval("(function(){ var r = document.getElementById('vantro').getBoundingClientRect();"
                     " return [r.left, r.top, r.width]; })()"),
              Json::array({15, 15, 242}));
    EXPECT_EQ(p.Eval("document.getElementById('vantroItems').style.maxHeight"), "490px");   // 640 - 150
    // The page script ran once.
    EXPECT_EQ(p.Eval("[typeof dragobject, typeof onExpandClick, typeof mouseLeaves, typeof contains,"
                     " typeof vx_showProductInfo, typeof onProductMouseOut, lastfocusedinfo]"),
              Json::array({"object", "function", "function", "function", "function", "function", nullptr}));
    EXPECT_EQ(p.Eval("document.onmousedown === dragobject.drag"), true);
    // The coupon block with both lines, handed to the helper for its click.
    EXPECT_EQ(p.Eval("[...document.querySelectorAll('#vantroCoupon .vx_eintrag')].map(e => e.textContent)"),
              Json::array({"\t3\tCoupons", "\t2\tDeals"}));
    EXPECT_EQ(p.subscribed, std::vector<std::wstring>{L"vantroCoupon"});
    // The module's pictures reach the page at their sizes.
    EXPECT_EQ(p.Eval("(function(){ var i = document.querySelector('#vantroCoupon img');"
                     " return i.decode().then(() => [i.naturalWidth, i.naturalHeight], () => 'failed'); })()"),
              Json::array({58, 54}));
    // The computed value has the form url("address"). slice(5, -2) cuts the five characters before
    // the address and the two after it, and a new Image then loads it to learn its size.
    EXPECT_EQ(p.Eval("(function(){ var u = getComputedStyle(document.getElementById('vantroLogo')).backgroundImage"
                     ".slice(5, -2); var i = new Image(); i.src = u;"
                     " return i.decode().then(() => [i.naturalWidth, i.naturalHeight], () => 'failed: ' + u); })()"),
              Json::array({242, 63}));
    EXPECT_TRUE(p.Dialogs().empty());
}

TEST_P(OverlayInMode, ToggleShowsAndHidesTheRowsAfterTheFifth)
{
    OverlayPage p;
    p.Open(PagePath());
    p.Show(SevenOffers(), Coupons(L"1", L"0"));
    const Point more = p.CenterOf("#vantro a.more");
    p.Click(more);
    EXPECT_EQ(VisibleRows(p), "vvvvvvv");
    EXPECT_EQ(p.Eval("document.querySelector('#vantro a.more').textContent"), "Less shops...");
    // The centre is measured again because showing two more rows can move the link.
    p.Click(p.CenterOf("#vantro a.more"));
    EXPECT_EQ(VisibleRows(p), "vvvvv--");
    EXPECT_EQ(p.Eval("document.querySelector('#vantro a.more').textContent"), "More shops...");
    EXPECT_EQ(p.Eval("location.hash"), "") << "the toggle link is not followed";
    EXPECT_TRUE(p.Dialogs().empty());
}

TEST_P(OverlayInMode, InfoIconOpensThePopupWithTheOffersTextsAndLeavingItClosesIt)
{
    OverlayPage p;
    p.Open(PagePath());
    auto offers = SevenOffers();
    // Markup, an ampersand and quotes, all of which must come out as plain characters in the
    // popup.
    offers[1].text = L"Kettle <b>bold</b> & \"quoted\"";
    offers[1].description = L"Steel, blue & <i>shiny</i>";
    offers[1].shoplogo = Wide(p.ServerUrl() + "/logo.png");
    // A line feed, a line separator and a final backslash are characters that can break a script
    // string literal. The backslash would escape the closing quote if it were not escaped itself.
    offers[2].text = L"Kettle\nXL\u2028two, C:\\";
    p.Show(offers, {});
    // A row's title shows the text as the service sent it, line breaks included.
    EXPECT_EQ(p.Eval("document.querySelector('#vantroItemsTable tr:nth-child(3) td a').textContent"),
              "Kettle\nXL\u2028two, C:\\");

    // nth-child counts from 1, so this is the icon of offers[1]. The selector has no single
    // quotes, which is why it can be pasted between single quotes in the expressions below.
    const std::string icon = "#vantroItemsTable tr:nth-child(2) .vx_info";
    p.MoveTo(p.CenterOf(icon));
    EXPECT_EQ(p.Eval("getComputedStyle(document.getElementById('vx_productInfo')).visibility"), "visible");
    EXPECT_EQ(p.Eval("document.getElementById('vx_priHeader').textContent"), "Kettle <b>bold</b> & \"quoted\"");
    // Together with the text above this proves the tags are shown as characters: real markup would
    // have made a B element here.
    EXPECT_EQ(p.Eval("document.getElementById('vx_priHeader').children.length"), 0);
    // The popup's description is expected without the comma that follows "Steel" in the offer.
    EXPECT_EQ(p.Eval("document.getElementById('vx_priDescription').textContent"), "Steel blue & <i>shiny</i>");
    EXPECT_EQ(p.Eval("document.getElementById('vx_priDescription').children.length"), 0);
    // offers[1] costs 40 + 1, so 41.90, and the currency follows after a space.
    EXPECT_EQ(p.Eval("document.getElementById('vx_priPrice').textContent"), "41.90 EUR");
    EXPECT_EQ(p.Eval("document.getElementById('vx_priShipping').textContent"), "4.90 EUR");
    EXPECT_EQ(p.Eval("document.getElementById('vx_priStockStatus').textContent"), "ships in 2 days");
    EXPECT_EQ(p.Eval("document.getElementById('vx_priURL').href"), "http://127.0.0.1:9/store1/kettle");
    EXPECT_EQ(p.Eval("document.getElementById('vx_priShopLogo').src"), p.ServerUrl() + "/logo.png");
    EXPECT_EQ(p.Eval("document.querySelector('" + icon + "').style.visibility"), "hidden");
    // The popup stands beside the row: its arrow points at the row's middle.
    Json rows = p.Eval("(function(){ var a = document.querySelector('#vx_productInfo .vx_pfeil').getBoundingClientRect();"
                       " var c = document.querySelector('" + icon + "').parentNode.getBoundingClientRect();"
                       " return [a.top + a.height / 2, c.top + c.height / 2]; })()");
    EXPECT_NEAR(rows[0].get<double>(), rows[1].get<double>(), 12.0);

    // Into the popup and onto one of its children: it stays.
    p.MoveTo(p.CenterOf("#vx_productInfo", 0, 10));
    // Moving from the popup to its child sends a mouseout too. The page script must see that the
    // pointer is still inside and keep the popup open.
    p.MoveTo(p.CenterOf("#vx_priHeader"));
    EXPECT_EQ(p.Eval("getComputedStyle(document.getElementById('vx_productInfo')).visibility"), "visible");
    // Out of it: closed, and the row's icon is back.
    p.MoveTo({900, 620});
    EXPECT_EQ(p.Eval("getComputedStyle(document.getElementById('vx_productInfo')).visibility"), "hidden");
    EXPECT_EQ(p.Eval("document.querySelector('" + icon + "').style.visibility"), "visible");

    // Another row's icon shows that row's offer and gives the first icon back.
    p.MoveTo(p.CenterOf("#vantroItemsTable tr:nth-child(4) .vx_info"));
    EXPECT_EQ(p.Eval("document.getElementById('vx_priHeader').textContent"), "Blue Kettle XL 2000 offer 3");
    // offers[3] has no shop logo, so the address left by offers[1] must have been cleared.
    // getAttribute reads the raw value, not an address resolved against the page.
    EXPECT_EQ(p.Eval("document.getElementById('vx_priShopLogo').getAttribute('src')"), "");
    EXPECT_TRUE(p.Dialogs().empty());
}

TEST_P(OverlayInMode, TitleBarDragsThePanelAndTheCloseButtonClosesItWithoutDragging)
{
    OverlayPage p;
    p.Open(PagePath());
    p.Show(SevenOffers(), Coupons(L"3", L"0"));
    const Point start = p.CenterOf("#vantroLogo", -60, 0);
    p.MoveTo(start);
    p.Mouse("mousePressed", start, true);
    EXPECT_EQ(p.Eval("[document.getElementById('vantro').style.left, document.getElementById('vantro').style.top]"),
              Json::array({"0px", "0px"})) << "the first drag starts from an inline 0, 0";
    p.MoveTo({start.x + 60, start.y + 20}, true);
    // Two moves show that the distance is counted once: the panel ends at 120, 40. Adding each
    // move's full distance from the start would give 60 + 120 = 180.
    p.MoveTo({start.x + 120, start.y + 40}, true);
    p.Mouse("mouseReleased", {start.x + 120, start.y + 40});
    EXPECT_EQ(p.Eval("[document.getElementById('vantro').style.left, document.getElementById('vantro').style.top]"),
              Json::array({"120px", "40px"}));
    p.MoveTo({start.x + 300, start.y + 200});   // released: no more moving
    EXPECT_EQ(p.Eval("document.getElementById('vantro').style.left"), "120px");

    // Measured after the drag, since the button has moved along with the panel.
    const Point close = p.CenterOf("#vantroClose a");
    p.MoveTo(close);
    p.Mouse("mousePressed", close, true);
    EXPECT_EQ(p.Eval("dragobject.dragapproved"), 0) << "pressing the close button starts no drag";
    // A small move with the button held would shift the panel if the press had started a drag. The
    // pointer stays on the link, so the release still makes a click.
    p.MoveTo({close.x + 2, close.y + 1}, true);
    EXPECT_EQ(p.Eval("document.getElementById('vantro').style.left"), "120px");
    p.Mouse("mouseReleased", {close.x + 2, close.y + 1});
    EXPECT_EQ(p.Eval("document.getElementById('vantro').style.display"), "none");
    EXPECT_EQ(p.Eval("[document.getElementById('vantro').style.left, document.getElementById('vantro').style.top]"),
              Json::array({"120px", "40px"}));
    EXPECT_EQ(p.Eval("location.hash"), "") << "the close link is not followed";
}

TEST_P(OverlayInMode, ASecondOpenToastShowsTheClosedPanelAgainWithoutASecondCopy)
{
    OverlayPage p;
    p.Open(PagePath());
    p.Show(SevenOffers(), Coupons(L"3", L"2"));
    // innerHTML leaves out the panel's own attributes, so closing and showing it, which change its
    // style, do not disturb the later comparison.
    const Json before = p.Eval("document.getElementById('vantro').innerHTML");
    p.Click(p.CenterOf("#vantroClose a"));
    ASSERT_EQ(p.Eval("document.getElementById('vantro').style.display"), "none");
    EXPECT_EQ(p.Eval("document.getElementById('vantro').offsetHeight"), 0);

    // One offer with another text, so that rewriting the panel would change both the row count and
    // the content. The test expects the first content to remain.
    vantro::OfferList other{MakeOffer(42)};
    p.Show(other, {});
    EXPECT_EQ(p.Eval("document.getElementById('vantro').style.display"), "block");
    EXPECT_GT(p.Eval("document.getElementById('vantro').offsetHeight").get<int>(), 100);
    EXPECT_EQ(p.Eval("document.querySelectorAll('#vantro').length"), 1);
    EXPECT_EQ(p.Eval("document.querySelectorAll('script[type=\"text/javascript\"]').length"), 1);
    EXPECT_EQ(p.Eval("document.getElementById('vantro').innerHTML"), before);
    // The coupon block was handed over by the first Show only; a second subscription would make
    // this 2.
    EXPECT_EQ(p.subscribed.size(), 1u);
}

TEST_P(OverlayInMode, HostileOfferValuesRunNoScript)
{
    OverlayPage p;
    p.Open(PagePath());
    // Each value aims at a different place it might land in: element text, a script string, an
    // attribute, a table cell, an address. Each sets window.pwned to its own letter, so a failure
    // message tells which one ran.
    const std::wstring payloads[] = {
        L"<img src=x onerror=\"window.pwned=(window.pwned||'')+'a'\">",
        L"'); window.pwned='b'; ('",
        L"\\'); window.pwned='c'; //",
        L"\" onmouseover=\"window.pwned='d'\" x=\"",
        L"</td></tr></table><script>window.pwned='e'</script>",
        L"javascript:window.pwned='f'",
        L"line\nbreak'); window.pwned='g'; ('",
        L"a,b','c'); window.pwned='h'; ('",
    };
    vantro::OfferList offers;
    // Adds two offers for each payload: one with the payload in all the listed fields, and an
    // ordinary one whose three addresses have unwanted schemes. Eight payloads thus make 16 rows.
    for (const std::wstring& evil : payloads) {
        vantro::COffer o;
        o.text = o.shop = o.price = o.shipping = o.curr = o.description = o.stockstatus = o.delivery = o.payment =
            o.shoplogoWidth = o.shoplogoHeight = evil;
        o.url = o.logo = o.shoplogo = evil;
        offers.push_back(o);
        vantro::COffer addresses = MakeOffer(1);
        // The mixed case checks that the scheme is recognised however it is written.
        addresses.url = L"JavaScript:window.pwned='u'";
        addresses.logo = L"javascript:window.pwned='l'";
        addresses.shoplogo = L"data:text/html,<script>window.pwned='s'</script>";
        offers.push_back(addresses);
    }
    vantro::CouponList coupons = Coupons(L"<img src=x onerror=\"window.pwned='k'\">", L"'\"><script>window.pwned='m'</script>");
    p.Show(offers, coupons);

    // Rest on every row's icon (showing all rows first) and on each popup.
    p.Click(p.CenterOf("#vantro a.more"));
    const int rows = p.Eval("document.getElementById('vantroItemsTable').tBodies[0].rows.length").get<int>();
    EXPECT_EQ(rows, 16);
    // The long values push the icon cells out of the offers area's view, so the pointer's
    // events are sent to them directly.
    for (int i = 0; i < rows; ++i) {
        p.Eval("document.querySelectorAll('#vantroItemsTable .vx_info')[" + std::to_string(i) +
               "].dispatchEvent(new MouseEvent('mouseover', {bubbles: true}))");
        EXPECT_EQ(p.Eval("getComputedStyle(document.getElementById('vx_productInfo')).visibility"), "visible") << i;
        // Text only: a line break of the text becomes a BR, nothing else becomes an element.
        EXPECT_EQ(p.Eval("document.querySelectorAll('#vx_productInfo span *:not(br), #vx_productInfo h1 *:not(br),"
                         " #vx_productInfo .vx_price *:not(br)').length"), 0) << i;
        // relatedTarget names the element the pointer goes to. The body lies outside the popup, so
        // this counts as leaving it and closes it before the next row's turn.
        p.Eval("document.querySelector('#vx_priHeader').dispatchEvent(new MouseEvent('mouseout', {bubbles: true,"
               " relatedTarget: document.body}))");
        EXPECT_EQ(p.Eval("getComputedStyle(document.getElementById('vx_productInfo')).visibility"), "hidden") << i;
    }
    p.Eval("new Promise(r => setTimeout(r, 50))");   // let failed image loads report
    // typeof is safe to ask about a name that was never set; the value itself is printed only when
    // the check fails.
    EXPECT_EQ(p.Eval("typeof window.pwned"), "undefined") << p.Eval("String(window.pwned)");
    EXPECT_TRUE(p.Dialogs().empty());
    // No script element but the overlay's own, no address with a script scheme, no handler
    // attributes but the template's.
    EXPECT_EQ(p.Eval("document.querySelectorAll('script').length"), 1);
    // Collects each href, or src where there is no href, and drops the empty ones, the bare # and
    // those starting with http: or https:. A javascript: or data: address would be left over and
    // fail the comparison.
    EXPECT_EQ(p.Eval("[...document.querySelectorAll('#vantro [href], #vantro [src]')]"
                     ".map(e => e.getAttribute('href') ?? e.getAttribute('src'))"
                     ".filter(a => a !== '' && a !== '#' && !/^(https?:|http:\\/\\/vantro-res)/.test(a))"),
              Json::array());
    // Gathers the names of all attributes starting with "on", sorts them and keeps the first of
    // each, so one injected handler of another kind would lengthen the list.
    EXPECT_EQ(p.Eval("[...document.querySelectorAll('#vantro *')].flatMap(e => [...e.attributes].map(a => a.name))"
                     ".filter(n => n.startsWith('on')).sort().filter((n, i, all) => all.indexOf(n) === i)"),
              Json::array({"onclick", "onmouseout", "onmouseover"}));
    // One onmouseover for each row and no more; a payload that broke out of its attribute could
    // add another.
    EXPECT_EQ(p.Eval("document.querySelectorAll('#vantro [onmouseover]').length"), rows);
    EXPECT_EQ(p.Eval("document.querySelectorAll('#vantro [onclick]').length"), 2);
    // A shop logo that is accepted adds a picture to its row, as the screenshot test below shows,
    // so the count stays at 3 only if none of these addresses was used.
    EXPECT_EQ(p.Eval("document.querySelectorAll('#vantro img').length"), 3) << "coupon arrow and the popup's two";
}

// The name function makes the runs end in /Quirks and /Standards instead of /0 and /1.
INSTANTIATE_TEST_SUITE_P(Modes, OverlayInMode, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Quirks" : "Standards"; });

// Needs no panel: it checks only what the tab was asked to do. The tab notes each request as a
// class id and a show flag, in call order, so the first entry shows the band and the second hides
// it.
TEST(BackLinkToast, AsksTheBrowserForTheBandByItsClassId)
{
    OverlayPage p;
    p.Open("/standards.html");
    vantro::CToastMethodBackLink::ShowBar(p.browser, true);
    vantro::CToastMethodBackLink::ShowBar(p.browser, false);
    // An ASSERT, because the lines below index both entries.
    ASSERT_EQ(p.tab->bands.size(), 2u);
    EXPECT_TRUE(p.tab->bands[0].first == vantro::CLSID_VantroBand);
    EXPECT_TRUE(p.tab->bands[0].second);
    EXPECT_TRUE(p.tab->bands[1].first == vantro::CLSID_VantroBand);
    EXPECT_FALSE(p.tab->bands[1].second);
    EXPECT_EQ(p.Eval("document.querySelectorAll('#vantro').length"), 0) << "the page stays as it was";
}

// The overlay on a product page of a demo shop; the picture goes to docs/ by hand:
// VANTRO_SCREENSHOT=docs/overlay.png ctest -R DemoShopScreenshot
TEST(OverlayScreenshot, DemoShopScreenshot)
{
    OverlayPage p;
    p.Open("/kettleworld/product/blue-kettle-xl-2000.html");
    const wchar_t* stores[] = {L"Teapot Corner", L"Kitchen Depot", L"Casa Cucina", L"Brew & Co", L"KettleMart",
                               L"Haus und Herd", L"Steel & Steam"};
    const wchar_t* prices[] = {L"46.99", L"47.50", L"48.20", L"48.90", L"49.00", L"51.45", L"53.10"};
    vantro::OfferList offers;
    // Varies the rows for the picture: offers 0, 3 and 6 have no shipping cost, odd ones are in
    // stock, and only 0 and 3 carry a shop logo.
    for (int i = 0; i < 7; ++i) {
        vantro::COffer o = MakeOffer(i);
        o.text = L"Blue Kettle XL 2000";
        o.shop = stores[i];
        o.price = prices[i];
        o.shipping = i % 3 == 0 ? L"" : L"3.95";
        o.description = L"1.7 litre kettle in blue steel with a light ring and a concealed element.";
        o.stockstatus = i % 2 ? L"in stock" : L"2-3 days";
        o.logo = Wide(p.ServerUrl() + "/kettle.png");
        if (i == 0 || i == 3) {
            o.shoplogo = Wide(p.ServerUrl() + (i == 0 ? "/logo-teapot.png" : "/logo-depot.png"));
            o.shoplogoWidth = L"90";
            o.shoplogoHeight = L"30";
        }
        offers.push_back(o);
    }
    p.Show(offers, Coupons(L"3", L"2"));
    // Opens the popup of the first row so that it is in the picture too.
    p.MoveTo(p.CenterOf("#vantroItemsTable tr:nth-child(1) .vx_info"));
    // Only the two shop logos are img elements in the table, although all seven offers have a logo
    // address.
    EXPECT_EQ(p.Eval("document.querySelectorAll('#vantroItemsTable img').length"), 2);
    // Waits until the pictures are decoded before the capture. Each failure is caught on its own,
    // since one rejected picture would otherwise end the whole wait early.
    p.Eval("Promise.all([...document.images].map(i => i.decode().catch(() => 0)))");
    const std::string png = p.page->CaptureScreenshot();
    host::ArgbImage image;
    ASSERT_TRUE(host::DecodePng(png, image));
    // The title bar is drawn from the module's picture: orange under the panel's top left.
    const uint32_t pixel = image.pixels[static_cast<size_t>(15 + 40) * image.width + 15 + 120];
    const int red = (pixel >> 16) & 0xFF, green = (pixel >> 8) & 0xFF, blue = pixel & 0xFF;
    // The three limits describe a range of orange, not one exact colour. For example 224, 128, 32
    // passes: red is above 150, blue is below 100, and red exceeds green by 96.
    EXPECT_GT(red, 150);
    EXPECT_LT(blue, 100);
    EXPECT_GT(red - green, 50);
    // Without the variable the test only checks the colour and writes nothing. Binary mode keeps
    // the PNG bytes as they are on platforms that translate line ends.
    if (const char* out = std::getenv("VANTRO_SCREENSHOT")) {
        std::ofstream(out, std::ios::binary) << png;
    }
}

} // namespace
