/*
 * Checks two ways of knowing that an element with a given id exists, without asking the page each
 * time. `IdsCertainlyCreated` reads a piece of markup and returns the ids it is sure to create,
 * while `CTreeFacts` follows a sequence of writes to numbered elements and answers through
 * `MakesId`. Both lean to the same side: in doubt an id does not count. Elements have to be
 * introduced as found or created before writes to them can count, and after `Forget` it takes a
 * `Refresh` to make them useful again.
 */
#include "host/MarkupIds.h"
#include "host/TreeFacts.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

using host::CTreeFacts;
using host::IdsCertainlyCreated;

TEST(MarkupIds, OnlyIdsThatTheParserCertainlyMakesCount)
{
    struct Case {
        const char* markup;
        std::set<std::string> ids;
    };
    // In the last case of the first group `< div` is text because of the blank after the sign, and
    // so is `a<3`, which leaves "d" alone. Of two id attributes the first wins, and a `>` inside
    // quotes does not end a tag. An id with a character reference, an empty id and ids on custom
    // tags, forms and cells are left out, but do not make the rest uncertain.
    const Case cases[] = {
        {R"(<div id="a"><span id='b'>x</span><a id=c href=x>y</a><img id=pic src=a.png></div>)", {"a", "b", "c", "pic"}},
        {R"(<table><tr><td id="cell"><a id="in">x</a></td></tr></table>)", {"in"}},  // cells vanish outside tables
        {R"(<P ID="Upper">)", {"Upper"}},
        {R"(<div id="first" id="second">)", {"first"}},
        {R"(<div title="a>b" id="q"><div title='<p id=fake>' id="real">)", {"q", "real"}},
        {R"(<div id="a&amp;b"><div id=""><custom-tag id="c"><td id="x"><form id="f">)", {}},
        {R"(text < div id="t"> a<3 <div id="d">)", {"d"}},
        // Markup whose parse may swallow or drop what follows: nothing is certain.
        {R"(<div id="y"><!-- <div id="x"> -->)", {}},
        {R"(<div id="u"><template><div id="t"></div></template>)", {}},
        {R"(<div id="u"><script>var s = '<div id="s">';</script>)", {}},
        {R"(<div id="u"><textarea><div id="x"></textarea>)", {}},
        {R"(<div id="u"><svg><g id="g"/></svg>)", {}},
        {R"(<div id="u"><select><option id="o">)", {}},
        {R"(<div id="u"><body id="b">)", {}},
        {R"(<div id="u"></ div>)", {}},
        {R"(<div id="u"><?php ?>)", {}},
        {R"(<div id="u"><div id="open")", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(IdsCertainlyCreated(c.markup), c.ids) << c.markup;
    // The length of 13 takes in the zero character behind the 12 characters of the tag. Without it
    // the string would end before the zero, and "u" would count.
    EXPECT_EQ(IdsCertainlyCreated(std::string("<div id=\"u\">\0", 13)), std::set<std::string>{});
}

// Each case is a short history of writes, followed by the question whether "x" and "y" are now
// certain to be in the document.
TEST(TreeFacts, AnIdCountsOnlyWhileItsElementIsKnownToBeInTheDocument)
{
    const std::string markup = R"(<a id="x">x</a>)";
    struct Case {
        const char* name;
        std::function<void(CTreeFacts&)> writes;  // handle 1 is the body, 2 and 3 lone elements
        bool madeX;
        bool madeY;
    };
    // Element 4 is found in the document at an unknown place, so emptying it or moving it may take
    // "x" along, and "x" no longer counts. Appending 2 a second time moves an element already in
    // the document, and even an id set afterwards does not count. In the nested case new markup
    // for 2 drops 3 with its "x" and brings "y".
    const Case cases[] = {
        {"id of an appended element", [](CTreeFacts& t) { t.Appends(1, 2); t.SetsId(2, "x"); }, true, false},
        {"markup written before the append", [&](CTreeFacts& t) { t.SetsMarkup(2, markup); t.Appends(1, 2); }, true, false},
        {"markup of a lone element", [&](CTreeFacts& t) { t.SetsMarkup(2, markup); }, false, false},
        {"appended into a lone element", [&](CTreeFacts& t) { t.SetsMarkup(3, markup); t.Appends(2, 3); }, false, false},
        {"markup written again", [&](CTreeFacts& t) { t.Appends(1, 2); t.SetsMarkup(2, markup); t.SetsMarkup(2, R"(<i id="y"></i>)"); }, false, true},
        {"id changed", [](CTreeFacts& t) { t.Appends(1, 2); t.SetsId(2, "x"); t.SetsId(2, "y"); }, false, true},
        {"id kept when the markup changes", [](CTreeFacts& t) { t.Appends(1, 2); t.SetsId(2, "x"); t.SetsMarkup(2, ""); }, true, false},
        {"the body's markup replaced", [&](CTreeFacts& t) { t.Appends(1, 2); t.SetsMarkup(2, markup); t.SetsMarkup(1, ""); }, false, false},
        {"nested elements, the outer replaced", [&](CTreeFacts& t) { t.Appends(1, 2); t.Appends(2, 3); t.SetsId(3, "x"); t.SetsMarkup(2, R"(<i id="y"></i>)"); }, false, true},
        {"an element found elsewhere rewritten", [&](CTreeFacts& t) { t.Appends(1, 2); t.SetsMarkup(2, markup); t.FindsConnected(4); t.SetsMarkup(4, ""); }, false, false},
        {"an element in the document moved", [](CTreeFacts& t) { t.Appends(1, 2); t.SetsId(2, "x"); t.FindsConnected(4); t.Appends(2, 4); }, false, false},
        {"a write of another kind", [](CTreeFacts& t) { t.Appends(1, 2); t.SetsId(2, "x"); t.Forget(); }, false, false},
        {"handle released", [](CTreeFacts& t) { t.Appends(1, 2); t.SetsId(2, "x"); t.Releases(2); }, false, false},
        {"appended twice", [](CTreeFacts& t) { t.Appends(1, 2); t.Appends(1, 2); t.SetsId(2, "x"); }, false, false},
    };
    for (const Case& c : cases) {
        // Fresh facts for each case. The body and both lone elements have to be known before the
        // writes run.
        CTreeFacts facts;
        facts.FindsConnected(1);
        facts.Creates(2);
        facts.Creates(3);
        c.writes(facts);
        EXPECT_EQ(facts.MakesId("x"), c.madeX) << c.name;
        EXPECT_EQ(facts.MakesId("y"), c.madeY) << c.name;
    }
}

// Follows one set of facts through losing its knowledge, getting it back from the page and losing
// the body.
TEST(TreeFacts, ThePageSaysWhereTheWatchedElementsStand)
{
    CTreeFacts facts;
    facts.FindsConnected(1);
    facts.Creates(2);
    facts.Creates(3);
    facts.Forget();  // e.g. a script was inserted: nothing is known
    facts.Appends(1, 2);
    facts.SetsId(2, "x");
    // Appending to the body is not enough after `Forget`, because the body's own place is no
    // longer known.
    EXPECT_FALSE(facts.MakesId("x"));

    // The handles are still watched after `Forget`. This list is what the page is asked about.
    ASSERT_EQ(facts.Watched(), (std::vector<long>{1, 2, 3}));
    // The second list answers the first position by position. With 1 and 2 the elements' next
    // append counts again. With 0 element 3 stays unknown, so appending it below does not make "y"
    // certain.
    facts.Refresh({1, 2, 3}, {1, 2, 0});  // 3 is inside something standing alone
    facts.Appends(1, 2);
    facts.SetsId(2, "x");
    EXPECT_TRUE(facts.MakesId("x"));
    facts.Appends(1, 3);
    facts.SetsId(3, "y");
    EXPECT_FALSE(facts.MakesId("y"));

    // Only the body is reported, yet "x" goes with it, since element 2 was known to be in the
    // document through the body.
    facts.Refresh({1}, {0});  // the body is gone
    EXPECT_FALSE(facts.MakesId("x"));
}
