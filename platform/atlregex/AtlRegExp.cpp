// Parser and backtracking matcher of the CAtlRegExp syntax.
//
// The pattern is parsed into a small tree, which is then compiled into instructions for a
// backtracking machine with an explicit stack (no recursion per character, so long inputs do
// not grow the native stack). Every executed instruction costs one step of the budget.
#include "platform/atlregex/AtlRegExp.h"

#include <cwctype>
#include <utility>

namespace platform {

const char* AtlParseErrorText(AtlParseError error)
{
    switch (error) {
    case AtlParseError::Ok: return "ok";
    case AtlParseError::LoneBackslash: return "pattern ends in a lone backslash";
    case AtlParseError::UnbalancedBracket: return "unbalanced bracket";
    case AtlParseError::UnbalancedParen: return "unbalanced parenthesis";
    case AtlParseError::UnbalancedBrace: return "unbalanced brace";
    case AtlParseError::MissingOperand: return "operator with nothing to apply to";
    case AtlParseError::BadBackReference: return "back reference to a missing match group";
    case AtlParseError::BadRange: return "bad range in character class";
    case AtlParseError::EmptyClass: return "empty character class";
    case AtlParseError::TooComplex: return "pattern nested too deeply";
    case AtlParseError::NotParsed: return "no pattern parsed";
    }
    return "unknown error";
}

namespace {

// Bounds the recursion of the parser, and through the depth of the tree also that of Nullable and
// Compiler::Emit. A bracket or a `!` adds one level: 200 nested parentheses parse, the 201st gives
// TooComplex.
constexpr int kMaxDepth = 200;

// Ranges include both ends and may overlap. Negation is kept as a flag and applied once, after the
// lookup, so the ranges hold what was written in the pattern.
struct CharSet {
    bool negated = false;
    std::vector<std::pair<wchar_t, wchar_t>> ranges;

    void Add(wchar_t from, wchar_t to) { ranges.emplace_back(from, to); }

    bool ContainsExact(wchar_t c) const
    {
        for (const auto& [from, to] : ranges)
            if (c >= from && c <= to)
                return true;
        return false;
    }

    // Without case sensitivity the character is folded, not the ranges: for `[A-Z]` and 'q' the
    // exact test fails, then 'Q' is found. Negation comes last, so `[^a]` also rejects 'A'.
    bool Contains(wchar_t c, bool caseSensitive) const
    {
        bool in = ContainsExact(c);
        if (!in && !caseSensitive) {
            in = ContainsExact(static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)))) ||
                 ContainsExact(static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c))));
        }
        return in != negated;
    }
};

// Adds the characters an abbreviation letter stands for; false when the letter is none.
bool AddAbbreviationSet(CharSet& set, wchar_t letter)
{
    // Adds to what the set already holds, so `[\d\h]` collects both. The sets describe one
    // character: `\w` and `\z` inside a class are a single letter or digit, and `\n` is CR or LF,
    // while outside a class RunOf and ParseEscape build longer matches for them.
    switch (letter) {
    case L'a': set.Add(L'a', L'z'); set.Add(L'A', L'Z'); set.Add(L'0', L'9'); return true;
    case L'b': set.Add(L' ', L' '); set.Add(L'\t', L'\t'); return true;
    case L'c': case L'w': set.Add(L'a', L'z'); set.Add(L'A', L'Z'); return true;
    case L'd': case L'z': set.Add(L'0', L'9'); return true;
    case L'h': set.Add(L'0', L'9'); set.Add(L'a', L'f'); set.Add(L'A', L'F'); return true;
    case L'n': set.Add(L'\r', L'\r'); set.Add(L'\n', L'\n'); return true;
    default: return false;
    }
}

// Group stands for `{}` alone. Parentheses leave no node of their own, since ParseAtom returns
// their content directly.
enum class Kind { Empty, Char, Any, Set, Concat, Alt, Group, Repeat, Not, BackRef, End };

// A tree held by value. Group, Not and Repeat have exactly one kid, Concat and Alt at least two,
// and the other kinds none; Compiler and Nullable index kids[0] relying on this.
struct Node {
    Kind kind = Kind::Empty;
    wchar_t ch = 0;
    int index = -1;         // set index, group number or back-reference group
    bool bounded = false;   // Repeat: at most one (`?`)
    int min = 0;            // Repeat: 0 or 1
    bool greedy = true;
    std::vector<Node> kids;

    static Node Leaf(Kind k, wchar_t c = 0, int index = -1)
    {
        Node n;
        n.kind = k;
        n.ch = c;
        n.index = index;
        return n;
    }
    static Node Of(Kind k, std::vector<Node> kids)
    {
        Node n;
        n.kind = k;
        n.kids = std::move(kids);
        return n;
    }
    static Node Repeat(Node child, int min, bool bounded, bool greedy)
    {
        Node n;
        n.kind = Kind::Repeat;
        n.min = min;
        n.bounded = bounded;
        n.greedy = greedy;
        n.kids.push_back(std::move(child));
        return n;
    }
};

// Thrown from any depth of the parser and caught in CAtlRegExp::Parse, which turns it into a
// return value.
struct ParseFailure {
    AtlParseError error;
};

// Recursive descent from the loosest binding to the tightest: alternation, sequence, element,
// atom. Sets go into the caller's vector and nodes refer to them by index, so growth of that
// vector doesn't disturb nodes already built. The pattern is only viewed and must outlive the
// parser.
class Parser {
public:
    Parser(std::wstring_view pattern, std::vector<CharSet>& sets) : m_p(pattern), m_sets(sets) {}

    // A leading `^` anchors the whole pattern, so in `^a|b` both alternatives must start at
    // position 0. Anywhere else outside a class `^` is an ordinary character. The flag is set but
    // not cleared here, so the caller passes it in as false.
    Node ParseAll(bool& anchored, int& groups, int& maxBackRef)
    {
        if (!m_p.empty() && m_p[0] == L'^') {
            anchored = true;
            m_pos = 1;
        }
        Node n = ParseAlternation(0);
        if (m_pos < m_p.size()) {
            // Only a closer can stop the top level early.
            wchar_t c = m_p[m_pos];
            throw ParseFailure{c == L')' ? AtlParseError::UnbalancedParen : AtlParseError::UnbalancedBrace};
        }
        groups = m_groups;
        maxBackRef = m_maxBackRef;
        return n;
    }

private:
    bool AtEnd() const { return m_pos >= m_p.size(); }
    wchar_t Peek() const { return m_p[m_pos]; }
    static bool IsQuantifier(wchar_t c) { return c == L'?' || c == L'+' || c == L'*'; }
    // `|` counts as a closer because it ends a sequence too. A closer is left unread for the
    // caller that knows which one it expects.
    static bool IsCloser(wchar_t c) { return c == L'|' || c == L')' || c == L'}'; }

    Node ParseAlternation(int depth)
    {
        if (depth > kMaxDepth)
            throw ParseFailure{AtlParseError::TooComplex};
        std::vector<Node> alts;
        alts.push_back(ParseSequence(depth));
        while (!AtEnd() && Peek() == L'|') {
            ++m_pos;
            alts.push_back(ParseSequence(depth));
        }
        // A single branch is returned without a wrapper, so `(\w+)*` gives a Repeat directly over
        // a Repeat, the shape that EmitRepeat can collapse.
        if (alts.size() == 1)
            return std::move(alts.front());
        return Node::Of(Kind::Alt, std::move(alts));
    }

    Node ParseSequence(int depth)
    {
        std::vector<Node> items;
        while (!AtEnd() && !IsCloser(Peek()))
            items.push_back(ParseElement(depth));
        if (items.size() == 1)
            return std::move(items.front());
        // Nothing between two separators is valid and matches the empty text, as in `()` or the
        // second branch of `a|`.
        if (items.empty())
            return Node::Leaf(Kind::Empty);
        return Node::Of(Kind::Concat, std::move(items));
    }

    // An element is an optionally negated, optionally quantified atom.
    Node ParseElement(int depth)
    {
        if (depth > kMaxDepth)
            throw ParseFailure{AtlParseError::TooComplex};
        // The negation takes the following element with its quantifier but not what comes after:
        // `!a+` negates `a+`, and `!ab` is "no a here" followed by b. The recursion allows `!!a`.
        if (Peek() == L'!') {
            ++m_pos;
            if (AtEnd() || IsCloser(Peek()))
                throw ParseFailure{AtlParseError::MissingOperand};
            std::vector<Node> kid;
            kid.push_back(ParseElement(depth + 1));
            return Node::Of(Kind::Not, std::move(kid));
        }
        Node atom = ParseAtom(depth);
        if (!AtEnd() && IsQuantifier(Peek())) {
            if (atom.kind == Kind::End)
                throw ParseFailure{AtlParseError::MissingOperand};
            wchar_t q = m_p[m_pos++];
            bool greedy = true;
            if (!AtEnd() && Peek() == L'?') {
                greedy = false;
                ++m_pos;
            }
            if (!AtEnd() && IsQuantifier(Peek()))
                throw ParseFailure{AtlParseError::MissingOperand};
            // `a+` becomes min 1 without bound, `a*` min 0 without bound, and `a?` min 0 with at
            // most one pass.
            atom = Node::Repeat(std::move(atom), q == L'+' ? 1 : 0, q == L'?', greedy);
        }
        return atom;
    }

    // Must not be called at the end of the pattern, as it reads a character at once. The callers
    // have ruled out the end and the closers, so `)` and `}` don't arrive here.
    Node ParseAtom(int depth)
    {
        wchar_t c = m_p[m_pos++];
        switch (c) {
        case L'(': {
            Node inner = ParseAlternation(depth + 1);
            if (AtEnd() || Peek() != L')')
                throw ParseFailure{AtlParseError::UnbalancedParen};
            ++m_pos;
            return inner;
        }
        case L'{': {
            // The number is taken before the content is parsed, so groups count from 0 in the
            // order of their opening braces: in `{a{b}}` the outer one is 0 and the inner one 1.
            int group = m_groups++;
            std::vector<Node> kid;
            kid.push_back(ParseAlternation(depth + 1));
            if (AtEnd() || Peek() != L'}')
                throw ParseFailure{AtlParseError::UnbalancedBrace};
            ++m_pos;
            Node n = Node::Of(Kind::Group, std::move(kid));
            n.index = group;
            return n;
        }
        case L']': throw ParseFailure{AtlParseError::UnbalancedBracket};
        case L'?': case L'+': case L'*': throw ParseFailure{AtlParseError::MissingOperand};
        case L'[': return ParseClass();
        case L'.': return Node::Leaf(Kind::Any);
        // Asserts the end of input only as the last character of the pattern. In `a$|b` or `($)`
        // it is a literal dollar sign.
        case L'$':
            if (m_pos == m_p.size())
                return Node::Leaf(Kind::End);
            return Node::Leaf(Kind::Char, c);
        case L'\\': return ParseEscape();
        default: return Node::Leaf(Kind::Char, c);
        }
    }

    Node SetNode(CharSet set)
    {
        m_sets.push_back(std::move(set));
        return Node::Leaf(Kind::Set, 0, static_cast<int>(m_sets.size() - 1));
    }

    // `\w` and `\z` already mean one or more characters, greedily. A quantifier after them
    // therefore makes a nested Repeat, which EmitRepeat flattens.
    Node RunOf(wchar_t letter)
    {
        CharSet set;
        AddAbbreviationSet(set, letter);
        return Node::Repeat(SetNode(std::move(set)), 1, false, true);
    }

    // A quote, zero or more characters other than it, and the same quote again. The run can't pass
    // a closing quote, so on `"a" "b"` it takes `"a"`. A backslash inside has no special effect.
    Node Quoted(wchar_t quote)
    {
        CharSet notQuote;
        notQuote.negated = true;
        notQuote.Add(quote, quote);
        std::vector<Node> seq;
        seq.push_back(Node::Leaf(Kind::Char, quote));
        seq.push_back(Node::Repeat(SetNode(std::move(notQuote)), 0, false, true));
        seq.push_back(Node::Leaf(Kind::Char, quote));
        return Node::Of(Kind::Concat, std::move(seq));
    }

    Node ParseEscape()
    {
        if (AtEnd())
            throw ParseFailure{AtlParseError::LoneBackslash};
        wchar_t c = m_p[m_pos++];
        // A reference is one digit: `\12` is group 1 followed by the character 2. The number of
        // groups isn't known yet, so the highest reference is remembered and Parse checks it at
        // the end.
        if (c >= L'0' && c <= L'9') {
            int group = c - L'0';
            if (group > m_maxBackRef)
                m_maxBackRef = group;
            return Node::Leaf(Kind::BackRef, 0, group);
        }
        switch (c) {
        case L'a': case L'b': case L'c': case L'd': case L'h': {
            CharSet set;
            AddAbbreviationSet(set, c);
            return SetNode(std::move(set));
        }
        case L'w': case L'z': return RunOf(c);
        case L'n': {
            // Line break: CR LF, LF or CR, the longest first.
            std::vector<Node> crlf;
            crlf.push_back(Node::Leaf(Kind::Char, L'\r'));
            crlf.push_back(Node::Leaf(Kind::Char, L'\n'));
            std::vector<Node> alts;
            alts.push_back(Node::Of(Kind::Concat, std::move(crlf)));
            alts.push_back(Node::Leaf(Kind::Char, L'\n'));
            alts.push_back(Node::Leaf(Kind::Char, L'\r'));
            return Node::Of(Kind::Alt, std::move(alts));
        }
        case L'q': {
            std::vector<Node> alts;
            alts.push_back(Quoted(L'"'));
            alts.push_back(Quoted(L'\''));
            return Node::Of(Kind::Alt, std::move(alts));
        }
        // An escaped character without a meaning of its own stands for itself, as in `\.` or `\{`.
        default: return Node::Leaf(Kind::Char, c);
        }
    }

    // One member of a class: a character, or (for an abbreviation) a whole set.
    // Returns false when the member was a set that was added directly.
    bool ClassMember(CharSet& set, wchar_t& out)
    {
        wchar_t c = m_p[m_pos++];
        if (c != L'\\') {
            out = c;
            return true;
        }
        if (AtEnd())
            throw ParseFailure{AtlParseError::LoneBackslash};
        c = m_p[m_pos++];
        // The letters known to AddAbbreviationSet are special in a class; digits and `q` are not,
        // so `[\0]` holds the character 0 and no back reference.
        if (AddAbbreviationSet(set, c))
            return false;
        out = c;
        return true;
    }

    Node ParseClass()
    {
        CharSet set;
        if (!AtEnd() && Peek() == L'^') {
            set.negated = true;
            ++m_pos;
        }
        if (!AtEnd() && Peek() == L']')
            throw ParseFailure{AtlParseError::EmptyClass};
        for (;;) {
            if (AtEnd())
                throw ParseFailure{AtlParseError::UnbalancedBracket};
            if (Peek() == L']') {
                ++m_pos;
                break;
            }
            wchar_t from = 0;
            // An abbreviation can't begin a range, so a dash after it is an ordinary member:
            // `[\d-x]` holds the digits, the dash and x.
            if (!ClassMember(set, from))
                continue;
            // A dash right before the closing bracket is literal, so `[a-]` holds a and the dash.
            // The length test comes first to keep the lookahead inside the pattern.
            if (m_pos + 1 < m_p.size() && Peek() == L'-' && m_p[m_pos + 1] != L']') {
                ++m_pos;
                wchar_t to = 0;
                // Both `[a-\d]` and `[z-a]` end here. Equal ends are fine: `[a-a]` is just a.
                if (!ClassMember(set, to) || to < from)
                    throw ParseFailure{AtlParseError::BadRange};
                set.Add(from, to);
            } else {
                set.Add(from, from);
            }
        }
        return SetNode(std::move(set));
    }

    std::wstring_view m_p;
    std::vector<CharSet>& m_sets;
    std::size_t m_pos = 0;
    int m_groups = 0;
    // -1 means no back reference, which stays below the group count even when there are no groups.
    int m_maxBackRef = -1;
};

// ---- compiled form ----

enum class Op : std::uint8_t {
    Char,     // a: character
    Any,
    Set,      // a: set index
    Split,    // try a first, then b
    Jmp,      // a
    Open,     // a: group; remembers where the group starts
    Close,    // a: group; records the group's text
    BackRef,  // a: group
    Not,      // a: first instruction of the negated element, b: continuation
    End,      // end of input
    Mark,     // a: register; remembers the position at the start of a loop pass
    Progress, // a: register, b: exit; leaves the loop when the pass consumed nothing
    Match,
};

// Branch operands are absolute indexes into the code, not offsets, so finished instructions must
// not be moved.
struct Inst {
    Op op;
    std::uint32_t a = 0;
    std::uint32_t b = 0;
};

// Tells whether a node can match without consuming input. Back references, negations and the end
// test count as nullable. A needless true costs a Mark and a Progress; a wrong false would let an
// empty loop pass repeat until the budget is spent.
bool Nullable(const Node& n)
{
    switch (n.kind) {
    case Kind::Char: case Kind::Any: case Kind::Set: return false;
    case Kind::Concat:
        for (const Node& k : n.kids)
            if (!Nullable(k))
                return false;
        return true;
    case Kind::Alt:
        for (const Node& k : n.kids)
            if (Nullable(k))
                return true;
        return false;
    case Kind::Group: return Nullable(n.kids[0]);
    case Kind::Repeat: return n.min == 0 || Nullable(n.kids[0]);
    default: return true;
    }
}

bool SingleChar(const Node& n)
{
    return n.kind == Kind::Char || n.kind == Kind::Any || n.kind == Kind::Set;
}

} // namespace

struct AtlProgram {
    std::vector<Inst> code;
    std::vector<CharSet> sets;
    bool anchored = false;
    bool caseSensitive = true;
    std::size_t groups = 0;
    // With 2 groups and 1 mark there are 7: spans in 0-1 and 2-3, open positions in 4 and 5, the
    // mark in 6. Compiler and Machine both compute indexes from this layout, so they must change
    // together.
    std::size_t registers = 0; // 2 per group (recorded span) + 1 per group (open) + marks
};

namespace {

// Appends instructions to the given code and fills in forward targets once they are known. The
// group count must be final before Emit, because mark registers are numbered from 3 * groups.
class Compiler {
public:
    Compiler(std::vector<Inst>& code, std::size_t groups) : m_code(code), m_groups(groups) {}

    std::size_t MarkCount() const { return m_marks; }

    void Emit(const Node& n)
    {
        switch (n.kind) {
        case Kind::Empty: break;
        case Kind::Char: Add(Op::Char, static_cast<std::uint32_t>(n.ch)); break;
        case Kind::Any: Add(Op::Any); break;
        case Kind::Set: Add(Op::Set, static_cast<std::uint32_t>(n.index)); break;
        case Kind::End: Add(Op::End); break;
        case Kind::BackRef: Add(Op::BackRef, static_cast<std::uint32_t>(n.index)); break;
        case Kind::Concat:
            for (const Node& k : n.kids)
                Emit(k);
            break;
        // For `a|b`: 0 Split 1,3; 1 Char a; 2 Jmp 4; 3 Char b. The last alternative needs no
        // Split, as nothing is left to try after it. Instructions are patched by index because
        // Emit may reallocate the vector.
        case Kind::Alt: {
            std::vector<std::size_t> jumps;
            for (std::size_t i = 0; i + 1 < n.kids.size(); ++i) {
                std::size_t split = Add(Op::Split);
                m_code[split].a = Here();
                Emit(n.kids[i]);
                jumps.push_back(Add(Op::Jmp));
                m_code[split].b = Here();
            }
            Emit(n.kids.back());
            for (std::size_t j : jumps)
                m_code[j].a = Here();
            break;
        }
        case Kind::Group:
            Add(Op::Open, static_cast<std::uint32_t>(n.index));
            Emit(n.kids[0]);
            Add(Op::Close, static_cast<std::uint32_t>(n.index));
            break;
        // For `!a`: 0 Not 1,3; 1 Char a; 2 Match. The inner Match ends the nested run, which would
        // otherwise go on into the code after the negation.
        case Kind::Not: {
            std::size_t at = Add(Op::Not);
            m_code[at].a = Here();
            Emit(n.kids[0]);
            Add(Op::Match);
            m_code[at].b = Here();
            break;
        }
        case Kind::Repeat: EmitRepeat(n); break;
        }
    }

private:
    std::uint32_t Here() const { return static_cast<std::uint32_t>(m_code.size()); }

    std::size_t Add(Op op, std::uint32_t a = 0, std::uint32_t b = 0)
    {
        m_code.push_back(Inst{op, a, b});
        return m_code.size() - 1;
    }

    // The machine tries operand a first, so greediness is nothing but the order of the two
    // targets: body first when greedy, exit first when lazy.
    std::size_t Split(bool greedy, std::uint32_t body, std::uint32_t exit)
    {
        return greedy ? Add(Op::Split, body, exit) : Add(Op::Split, exit, body);
    }

    // Emits one of three shapes: a single skip for `?`, a loop tested at the bottom for `+`, and a
    // loop tested at the top for `*`. Splits get zeros at first and are patched when the exit is
    // known.
    void EmitRepeat(const Node& n)
    {
        const Node* child = &n.kids[0];
        int min = n.min;
        bool bounded = n.bounded;
        // A greedy quantifier over a greedy run of single characters (`\w+`, `\z*`, `\w?`)
        // accepts the same texts in the same order as one loop; collapsing it keeps the nested
        // loops from backtracking through every way of cutting the run.
        if (n.greedy && child->kind == Kind::Repeat && child->greedy && child->min == 1 &&
            !child->bounded && SingleChar(child->kids[0])) {
            min = min == 1 ? 1 : 0;
            // The bound goes too, because `\w?` allows one run of whatever length or none, which
            // is zero or more characters. A group in between, as in `{\w+}+`, prevents the
            // collapse, since its passes must be recorded.
            bounded = false;
            child = &child->kids[0];
        }
        if (bounded) {
            std::size_t split = Split(n.greedy, 0, 0);
            std::uint32_t body = Here();
            Emit(*child);
            Patch(split, n.greedy, body, Here());
            return;
        }
        bool nullable = Nullable(*child);
        std::uint32_t mark = 0;
        // A loop has a mark register to itself, so an inner loop can't overwrite the position its
        // outer loop compares with.
        if (nullable)
            mark = static_cast<std::uint32_t>(3 * m_groups + m_marks++);
        // `a+` becomes 0 Char a; 1 Split 0,2, so the body runs once before the first choice. For a
        // nullable body the jump goes back to the Mark, to renew the position on each pass.
        if (min == 1) {
            std::uint32_t top = Here();
            if (nullable)
                Add(Op::Mark, mark);
            Emit(*child);
            std::size_t progress = nullable ? Add(Op::Progress, mark) : 0;
            std::size_t split = Split(n.greedy, 0, 0);
            Patch(split, n.greedy, top, Here());
            if (nullable)
                m_code[progress].b = Here();
            return;
        }
        // `a*` becomes 0 Split 1,3; 1 Char a; 2 Jmp 0. With a nullable body, Progress stands
        // before the Jmp and leaves the loop after an empty pass, as can happen in `(a*)*`.
        std::uint32_t top = Here();
        std::size_t split = Split(n.greedy, 0, 0);
        std::uint32_t body = Here();
        if (nullable)
            Add(Op::Mark, mark);
        Emit(*child);
        std::size_t progress = nullable ? Add(Op::Progress, mark) : 0;
        Add(Op::Jmp, top);
        Patch(split, n.greedy, body, Here());
        if (nullable)
            m_code[progress].b = Here();
    }

    void Patch(std::size_t split, bool greedy, std::uint32_t body, std::uint32_t exit)
    {
        m_code[split].a = greedy ? body : exit;
        m_code[split].b = greedy ? exit : body;
    }

    std::vector<Inst>& m_code;
    std::size_t m_groups;
    std::size_t m_marks = 0;
};

// Input positions start at 0, so -1 can't be one; this is why registers are signed.
constexpr std::int64_t kUnset = -1;

// One run of the machine from one position. The registers are shared with the caller so that
// a successful run leaves the match groups behind.
class Machine {
public:
    // The step count starts at zero here and isn't reset by Run, so one budget covers the runs
    // from all start positions and their negations. Program and input are not copied and must
    // outlive the machine.
    Machine(const AtlProgram& prog, std::wstring_view input, std::uint64_t budget)
        : m_prog(prog), m_in(input), m_budget(budget)
    {
    }

    // Separates a false from Run that means "no match" from one that means "gave up".
    bool Exhausted() const { return m_exhausted; }

    // True when the code from PC matches at SP; END receives the position after the match.
    bool Run(std::uint32_t pc, std::size_t sp, std::vector<std::int64_t>& regs, std::size_t& end)
    {
        // One stack serves nested runs (negations); each run works above its own base.
        auto& stack = m_stack;
        const std::size_t base = stack.size();
        stack.push_back(Entry{pc, false, static_cast<std::int64_t>(sp)});
        const auto& code = m_prog.code;
        const std::size_t n = m_in.size();
        while (stack.size() > base) {
            Entry e = stack.back();
            stack.pop_back();
            // Undo entries lie above the older choice point they belong to. Popping them first
            // puts the registers back as they were before that alternative resumes.
            if (e.restore) {
                regs[e.pc] = e.value;
                continue;
            }
            pc = e.pc;
            sp = static_cast<std::size_t>(e.value);
            for (;;) {
                // Tested before the instruction runs, so a budget of 0 gives up at once. The stack
                // is cut to this run's base, leaving an outer run's entries alone.
                if (m_steps++ >= m_budget) {
                    m_exhausted = true;
                    stack.resize(base);
                    return false;
                }
                const Inst& in = code[pc];
                bool ok = true;
                switch (in.op) {
                case Op::Char:
                    ok = sp < n && Same(m_in[sp], static_cast<wchar_t>(in.a));
                    // Position and pc move on even after a mismatch. That has no effect, because
                    // both are loaded again from the next stack entry.
                    ++sp;
                    ++pc;
                    break;
                case Op::Any:
                    ok = sp < n;
                    ++sp;
                    ++pc;
                    break;
                case Op::Set:
                    ok = sp < n && m_prog.sets[in.a].Contains(m_in[sp], m_prog.caseSensitive);
                    ++sp;
                    ++pc;
                    break;
                case Op::Split:
                    // Keeps the second branch with the current position as a choice point and goes
                    // on with the first.
                    stack.push_back(Entry{in.b, false, static_cast<std::int64_t>(sp)});
                    pc = in.a;
                    break;
                case Op::Jmp: pc = in.a; break;
                // The start goes into a register of its own, so the span of the last completed
                // pass stays readable until Close replaces it.
                case Op::Open: {
                    std::size_t r = 2 * m_prog.groups + in.a;
                    stack.push_back(Entry{static_cast<std::uint32_t>(r), true, regs[r]});
                    regs[r] = static_cast<std::int64_t>(sp);
                    ++pc;
                    break;
                }
                // Both old values are saved before the new span is written, so backtracking past
                // the group brings back the earlier one. In a loop the last pass wins: `{a}+` on
                // "aa" leaves 1 to 2.
                case Op::Close: {
                    std::size_t b = 2 * in.a;
                    stack.push_back(Entry{static_cast<std::uint32_t>(b), true, regs[b]});
                    stack.push_back(Entry{static_cast<std::uint32_t>(b + 1), true, regs[b + 1]});
                    regs[b] = regs[2 * m_prog.groups + in.a];
                    regs[b + 1] = static_cast<std::int64_t>(sp);
                    ++pc;
                    break;
                }
                case Op::BackRef: {
                    std::int64_t from = regs[2 * in.a];
                    std::int64_t to = regs[2 * in.a + 1];
                    // A group that has not closed yet makes the reference fail, while one that
                    // captured the empty text matches without consuming.
                    ok = from != kUnset && to != kUnset && from <= to;
                    if (ok) {
                        std::size_t len = static_cast<std::size_t>(to - from);
                        // For `{a+}b\0` on "aabaa" the span is 0 to 2 and sp is 3, so length 2
                        // fits the 2 characters left. Compared characters cost a step too, so long
                        // captures count against the budget.
                        ok = len <= n - sp;
                        for (std::size_t i = 0; ok && i < len; ++i) {
                            if (m_steps++ >= m_budget) {
                                m_exhausted = true;
                                stack.resize(base);
                                return false;
                            }
                            ok = Same(m_in[sp + i], m_in[static_cast<std::size_t>(from) + i]);
                        }
                        sp += len;
                    }
                    ++pc;
                    break;
                }
                case Op::Not: {
                    // The nested run works on a copy of the registers, so groups set inside a
                    // negation are not visible after it. sp stays as it was: a negation looks
                    // ahead and consumes nothing. The recursion goes as deep as the pattern nests
                    // negations.
                    std::vector<std::int64_t> inner = regs;
                    std::size_t ignored = 0;
                    bool found = Run(in.a, sp, inner, ignored);
                    if (m_exhausted) {
                        stack.resize(base);
                        return false;
                    }
                    ok = !found;
                    pc = in.b;
                    break;
                }
                case Op::End:
                    ok = sp == n;
                    ++pc;
                    break;
                // The old mark is saved like a group register, so that backtracking into an
                // earlier pass finds that pass's own start.
                case Op::Mark:
                    stack.push_back(Entry{in.a, true, regs[in.a]});
                    regs[in.a] = static_cast<std::int64_t>(sp);
                    ++pc;
                    break;
                case Op::Progress:
                    // No movement since Mark means another pass would do the same again, so
                    // control goes to the exit; otherwise it falls through to the next
                    // instruction.
                    pc = regs[in.a] == static_cast<std::int64_t>(sp) ? in.b : pc + 1;
                    break;
                case Op::Match:
                    end = sp;
                    // The undo entries are dropped without being applied, which is what leaves the
                    // groups of the successful path in the registers.
                    stack.resize(base);
                    return true;
                }
                // Ends this path; the outer loop then takes the next saved alternative, and the
                // run fails when none is left.
                if (!ok)
                    break;
            }
        }
        return false;
    }

private:
    struct Entry {
        std::uint32_t pc;   // or the register to restore
        bool restore;
        std::int64_t value; // position to resume at, or the register's old value
    };

    bool Same(wchar_t a, wchar_t b) const
    {
        if (a == b)
            return true;
        if (m_prog.caseSensitive)
            return false;
        return std::towlower(static_cast<wint_t>(a)) == std::towlower(static_cast<wint_t>(b));
    }

    const AtlProgram& m_prog;
    std::wstring_view m_in;
    std::uint64_t m_budget;
    std::uint64_t m_steps = 0;
    bool m_exhausted = false;
    std::vector<Entry> m_stack;
};

} // namespace

// AtlProgram is a complete type from here on, which destroying one requires.
CAtlRegExp::CAtlRegExp() = default;
CAtlRegExp::~CAtlRegExp() = default;
CAtlRegExp::CAtlRegExp(CAtlRegExp&&) noexcept = default;
CAtlRegExp& CAtlRegExp::operator=(CAtlRegExp&&) noexcept = default;

std::size_t CAtlRegExp::GroupCount() const { return m_program ? m_program->groups : 0; }
bool CAtlRegExp::IsAnchored() const { return m_program && m_program->anchored; }

// The old program is dropped first and the new one stored last, so after a failed Parse the object
// holds none: GroupCount is 0 and Search reports NoMatch.
AtlParseError CAtlRegExp::Parse(std::wstring_view pattern, bool caseSensitive)
{
    m_program.reset();
    auto prog = std::make_unique<AtlProgram>();
    prog->caseSensitive = caseSensitive;
    Node root;
    int groups = 0;
    int maxBackRef = -1;
    try {
        Parser parser(pattern, prog->sets);
        root = parser.ParseAll(prog->anchored, groups, maxBackRef);
    } catch (const ParseFailure& failure) {
        return failure.error;
    }
    // Groups count from 0, so `{a}\0` passes with 0 against 1 group and `{a}\1` fails. Checking
    // after the parse also admits a reference that stands before its group.
    if (maxBackRef >= groups)
        return AtlParseError::BadBackReference;
    prog->groups = static_cast<std::size_t>(groups);
    Compiler compiler(prog->code, prog->groups);
    compiler.Emit(root);
    prog->code.push_back(Inst{Op::Match});
    // Has to follow Emit, which is what hands out the marks.
    prog->registers = 3 * prog->groups + compiler.MarkCount();
    m_program = std::move(prog);
    return AtlParseError::Ok;
}

// Tries start positions from left to right, so the leftmost match wins, and at one position the
// first path that succeeds. The result may be null; otherwise it is cleared first, so no spans of
// an earlier search remain.
AtlMatchStatus CAtlRegExp::Search(std::wstring_view input, AtlMatchResult* result,
                                  std::uint64_t stepBudget) const
{
    if (result)
        *result = AtlMatchResult{};
    if (!m_program)
        return AtlMatchStatus::NoMatch;
    const AtlProgram& prog = *m_program;
    Machine machine(prog, input, stepBudget);
    std::vector<std::int64_t> regs(prog.registers, kUnset);
    // The position after the last character is tried too, so `$` matches "abc" at 3 and an empty
    // input can match. An anchored pattern gets position 0 alone.
    std::size_t last = prog.anchored ? 0 : input.size();
    for (std::size_t start = 0; start <= last; ++start) {
        std::fill(regs.begin(), regs.end(), kUnset);
        std::size_t end = 0;
        if (machine.Run(0, start, regs, end)) {
            if (result) {
                result->whole = AtlMatchSpan{start, end};
                result->groups.resize(prog.groups);
                for (std::size_t g = 0; g < prog.groups; ++g) {
                    // A group that took no part keeps its default span: `{a}|{b}` on "b" fills
                    // group 1 with 0 to 1 and leaves group 0.
                    if (regs[2 * g] != kUnset && regs[2 * g + 1] != kUnset)
                        result->groups[g] = AtlMatchSpan{static_cast<std::size_t>(regs[2 * g]),
                                                         static_cast<std::size_t>(regs[2 * g + 1])};
                }
            }
            return AtlMatchStatus::Match;
        }
        // The budget is spent for later starts as well, and whether they would match is unknown,
        // so this is reported apart from NoMatch.
        if (machine.Exhausted())
            return AtlMatchStatus::BudgetExceeded;
    }
    return AtlMatchStatus::NoMatch;
}

// Parses the pattern anew on each call, and a pattern that doesn't parse gives the same false as a
// text that doesn't match. Callers that need the reason or repeat a pattern should keep a
// CAtlRegExp.
bool AtlRegExpMatches(std::wstring_view pattern, std::wstring_view input)
{
    CAtlRegExp re;
    if (re.Parse(pattern) != AtlParseError::Ok)
        return false;
    return re.Match(input);
}

} // namespace platform
