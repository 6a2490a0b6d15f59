// BSTR, VARIANT and their holders, with the platform's layout and ownership rules. The same
// file runs in the Linux build (on the stand-ins) and in the Windows build (on oleaut32).
#include "platform/com/Com.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

using platform::com::BstrText;
using platform::com::CObjectRoot;
using platform::com::MakeByRef;
using platform::com::VariantBool;
using platform::com::VariantDispatch;
using platform::com::VariantLong;
using platform::com::VariantText;

namespace {

// The byte count stored in the 4 bytes before a BSTR's text.
std::uint32_t StoredByteCount(BSTR text)
{
    // The count is read with memcpy rather than through a cast pointer, which avoids an aliasing
    // violation. Nothing checks for null, so the caller must pass an allocated BSTR.
    std::uint32_t count = 0;
    std::memcpy(&count, reinterpret_cast<const char*>(text) - sizeof(count), sizeof(count));
    return count;
}

TEST(ComLayout, StructsHaveThePlatformSizesAndOffsets)
{
    // Every size and offset below assumes 8-byte pointers, so a 32-bit build stops here at compile
    // time instead of failing check by check.
    static_assert(sizeof(void*) == 8, "the add-on is built for 64-bit only");
    // The value starts at offset 8 and its largest member is two pointers wide, so 8 + 16 = 24.
    EXPECT_EQ(sizeof(VARIANT), 24u);
    EXPECT_EQ(offsetof(VARIANT, vt), 0u);
    EXPECT_EQ(offsetof(VARIANT, lVal), 8u);
    EXPECT_EQ(offsetof(VARIANT, bstrVal), 8u);
    EXPECT_EQ(offsetof(VARIANT, pdispVal), 8u);
    EXPECT_EQ(offsetof(VARIANT, byref), 8u);
    // The holder adds no data of its own, so its address can be passed where a VARIANT pointer is
    // expected, as the reader tests below do.
    EXPECT_EQ(sizeof(CComVariant), sizeof(VARIANT));
    // Two pointers take 16 bytes and the two 4-byte counts follow, which gives 24 with cArgs at
    // 16.
    EXPECT_EQ(sizeof(DISPPARAMS), 24u);
    EXPECT_EQ(offsetof(DISPPARAMS, cArgs), 16u);
    // Two 16-bit fields are padded to 8, three BSTRs reach 32, the help context is padded to 40,
    // and two pointers reach 56. The 4-byte scode is then padded to 64.
    EXPECT_EQ(sizeof(EXCEPINFO), 64u);
    EXPECT_EQ(offsetof(EXCEPINFO, bstrSource), 8u);
    EXPECT_EQ(offsetof(EXCEPINFO, scode), 56u);
    EXPECT_EQ(sizeof(BSTR), sizeof(void*));
    EXPECT_EQ(sizeof(CComBSTR), sizeof(BSTR));
}

// Lengths are multiplied by sizeof(OLECHAR) because the character width depends on the platform:
// L"a\0b" with length 3 stores 6 for 2-byte characters and 12 for 4-byte ones.
TEST(Bstr, IsLengthPrefixedAndZeroTerminated)
{
    struct Case {
        const wchar_t* text;
        UINT length;
    };
    // Embedded zeros count: the length decides, not the first zero.
    for (const Case& c : {Case{L"", 0}, Case{L"a", 1}, Case{L"Gr\u00f6\u00dfe", 5}, Case{L"a\0b", 3}}) {
        BSTR text = SysAllocStringLen(c.text, c.length);
        // A null must end the test here, because the prefix read and the terminator check below
        // dereference the pointer.
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(SysStringLen(text), c.length);
        EXPECT_EQ(SysStringByteLen(text), c.length * sizeof(OLECHAR));
        EXPECT_EQ(StoredByteCount(text), c.length * sizeof(OLECHAR));
        // The terminator lies outside the stored count: for length 3 it is the character at index
        // 3.
        EXPECT_EQ(text[c.length], L'\0');
        // The expected string is built with an explicit length; from the pointer alone it would
        // end at the first zero and L"a\0b" would shrink to L"a".
        EXPECT_EQ(BstrText(text), std::wstring(c.text, c.length));
        SysFreeString(text);
    }
}

TEST(Bstr, NullIsTheEmptyTextAndAllocationCopies)
{
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    EXPECT_EQ(BstrText(nullptr), L"");
    SysFreeString(nullptr);
    // A null source gives a null BSTR, whereas the empty literal in the test above gives an
    // allocated one of length 0.
    EXPECT_EQ(SysAllocString(nullptr), nullptr);

    wchar_t source[] = L"kettle";
    BSTR copy = SysAllocString(source);
    // Changing the source after the allocation shows whether the BSTR still points into it.
    source[0] = L'K';
    EXPECT_EQ(BstrText(copy), L"kettle");

    // Room without text is zero-filled.
    BSTR room = SysAllocStringLen(nullptr, 3);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(SysStringLen(room), 3u);

    // Reallocation takes the address of the BSTR because the text may move. The old pointer value
    // is dead afterwards, and one free at the end is enough.
    EXPECT_TRUE(SysReAllocString(&copy, L"longer text"));
    EXPECT_EQ(BstrText(copy), L"longer text");
    // The explicit length wins over the literal: of six characters the first two are kept.
    EXPECT_TRUE(SysReAllocStringLen(&copy, L"abcdef", 2));
    EXPECT_EQ(BstrText(copy), L"ab");
    SysFreeString(copy);
    SysFreeString(room);
}

TEST(CComBSTR, OwnsCopiesAndHandsOver)
{
    CComBSTR empty;
    EXPECT_FALSE(empty.m_str);
    EXPECT_EQ(empty.Length(), 0u);

    CComBSTR a(L"offer");
    CComBSTR b = a;
    EXPECT_NE(b.m_str, a.m_str) << "a copy has its own text";
    EXPECT_EQ(BstrText(b), L"offer");
    EXPECT_EQ(b.Length(), 5u);
    EXPECT_EQ(b.ByteLength(), 5 * sizeof(OLECHAR));

    // The length comes first in this constructor. Without it the text would end at the embedded
    // zero.
    CComBSTR withZero(3, L"a\0b");
    EXPECT_EQ(withZero.Length(), 3u);
    EXPECT_EQ(CComBSTR(withZero).Length(), 3u) << "copies keep embedded zeros";

    // Detach passes ownership to raw and Attach takes it over without copying, so the pointer
    // stays the same and raw must not be freed here.
    BSTR raw = a.Detach();
    EXPECT_FALSE(a.m_str);
    CComBSTR c;
    c.Attach(raw);
    EXPECT_EQ(c.m_str, raw);

    // An out-parameter lands in the holder, and the old text is freed first.
    CComBSTR out(L"old");
    EXPECT_EQ(platform::com::ReturnBstr(L"new", &out), S_OK);
    EXPECT_EQ(BstrText(out), L"new");

    // CopyTo hands the caller a separate text, which the caller has to free. A null destination is
    // reported as an error.
    BSTR copied = nullptr;
    EXPECT_EQ(c.CopyTo(&copied), S_OK);
    EXPECT_NE(copied, c.m_str);
    EXPECT_EQ(BstrText(copied), L"offer");
    SysFreeString(copied);
    EXPECT_EQ(c.CopyTo(nullptr), E_POINTER);

    // The move empties its source, so the text has a single owner and is freed once.
    CComBSTR moved = std::move(c);
    EXPECT_FALSE(c.m_str);
    EXPECT_EQ(BstrText(moved), L"offer");
    EXPECT_EQ(BstrText(platform::com::ToBstr(std::wstring(L"x\0y", 3))), std::wstring(L"x\0y", 3));
}

// A dispatch object that counts the live objects of its kind.
int g_liveDispatch = 0;

// Construction and destruction change the counter, so g_liveDispatch shows whether the last
// reference to an object is gone.
class CCountedDispatch final : public IDispatch, public CObjectRoot {
public:
    explicit CCountedDispatch(IUnknown* outer) : CObjectRoot(outer) { ++g_liveDispatch; }
    ~CCountedDispatch() override { --g_liveDispatch; }
    VANTRO_COM_DELEGATING_UNKNOWN
    VANTRO_COM_UNSCRIPTED_DISPATCH

protected:
    // The cast picks the IDispatch base before the pointer becomes void*; with two bases, a plain
    // this could be the wrong address. Other interface ids get null from this method.
    void* GetInterface(REFIID riid) override { return riid == IID_IDispatch ? static_cast<IDispatch*>(this) : nullptr; }
};

TEST(Variant, CopyOfABstrIsItsOwnText)
{
    VARIANT source;
    VariantInit(&source);
    EXPECT_EQ(source.vt, VT_EMPTY);
    source.vt = VT_BSTR;
    source.bstrVal = SysAllocString(L"http://shop.test/");

    VARIANT copy;
    VariantInit(&copy);
    // VariantCopy clears its destination first, so copy has to be initialized before the call.
    ASSERT_EQ(VariantCopy(&copy, &source), S_OK);
    EXPECT_EQ(copy.vt, VT_BSTR);
    EXPECT_NE(copy.bstrVal, source.bstrVal);
    // The source is cleared before the copy is read; a shared pointer would then refer to freed
    // text.
    EXPECT_EQ(VariantClear(&source), S_OK);
    EXPECT_EQ(source.vt, VT_EMPTY);
    EXPECT_EQ(BstrText(copy.bstrVal), L"http://shop.test/");
    EXPECT_EQ(VariantClear(&copy), S_OK);
}

TEST(Variant, CopyOfADispatchHoldsAReference)
{
    // The counter is shared between tests, so each one that uses it starts from zero.
    g_liveDispatch = 0;
    {
        auto object = platform::com::MakeComObject<CCountedDispatch, IDispatch>();
        VARIANT held;
        VariantInit(&held);
        held.vt = VT_DISPATCH;
        held.pdispVal = object.Detach();  // the variant owns the only reference

        VARIANT copy;
        VariantInit(&copy);
        // The copy raises the reference count from 1 to 2. Clearing held brings it to 1, and
        // clearing copy to 0, which destroys the object.
        ASSERT_EQ(VariantCopy(&copy, &held), S_OK);
        EXPECT_EQ(VariantClear(&held), S_OK);
        EXPECT_EQ(g_liveDispatch, 1) << "the copy keeps the object";
        // The reader lends the pointer without adding a reference; an extra one would keep the
        // counter at 1 after the clear below.
        EXPECT_EQ(VariantDispatch(&copy), copy.pdispVal);
        EXPECT_EQ(VariantClear(&copy), S_OK);
        EXPECT_EQ(g_liveDispatch, 0);
    }

    // A by-reference variant owns nothing: copying and clearing it leave the target alone.
    BSTR text = SysAllocString(L"kept");
    VARIANT ref = MakeByRef(&text);
    VARIANT refCopy;
    VariantInit(&refCopy);
    ASSERT_EQ(VariantCopy(&refCopy, &ref), S_OK);
    // The copy carries the same address, so both variants refer to the one local variable.
    EXPECT_EQ(refCopy.pbstrVal, &text);
    EXPECT_EQ(VariantClear(&refCopy), S_OK);
    EXPECT_EQ(BstrText(text), L"kept");
    SysFreeString(text);

    VARIANT bad;
    VariantInit(&bad);
    bad.vt = 15;  // no such type
    EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
}

TEST(CComVariant, ConstructorsGiveThePlatformTypes)
{
    // The field asLong is what VariantLong returns with -7 as its default. A row with -7 therefore
    // means the value has no number to give, as for the empty and the text variant.
    struct Case {
        CComVariant value;
        VARTYPE vt;
        LONG asLong;
    };
    // The checks after the loop pick rows by index (0, 2, 6, 7 and 8), so a new row belongs at the
    // end.
    const Case cases[] = {
        {CComVariant(), VT_EMPTY, -7},
        {CComVariant(SHORT(-2)), VT_I2, -2},
        {CComVariant(0x800), VT_I4, 0x800},
        {CComVariant(LONG(5)), VT_I4, 5},
        {CComVariant(7, VT_ERROR), VT_ERROR, 7},
        {CComVariant(9u), VT_UI4, 9},
        {CComVariant(true), VT_BOOL, VARIANT_TRUE},
        {CComVariant(false), VT_BOOL, VARIANT_FALSE},
        {CComVariant(L"x"), VT_BSTR, -7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.vt, c.vt);
        EXPECT_EQ(VariantLong(&c.value, -7), c.asLong) << c.vt;
    }
    EXPECT_EQ(VariantText(&cases[8].value), L"x");
    EXPECT_EQ(VariantText(&cases[2].value), L"") << "a number is no text";
    EXPECT_TRUE(VariantBool(&cases[6].value));
    // The default true is ignored because a real false is stored; defaults stand in for values
    // that cannot be read.
    EXPECT_FALSE(VariantBool(&cases[7].value, true));
    // Any nonzero number would do here: 0x800 has a zero low byte, so a test of that byte alone
    // would read false.
    EXPECT_TRUE(VariantBool(&cases[2].value));
    EXPECT_TRUE(VariantBool(&cases[0].value, true)) << "empty gives the default";
    EXPECT_EQ(VariantLong(nullptr, 3), 3);
    EXPECT_EQ(VariantText(nullptr), L"");
}

TEST(CComVariant, CopiesOwnMovesHandOverAndClearReleases)
{
    g_liveDispatch = 0;
    {
        auto object = platform::com::MakeComObject<CCountedDispatch, IDispatch>();
        CComVariant a(object.Get());
        // The local reference is dropped so that the variants alone decide how long the object
        // lives.
        object.Release();
        EXPECT_EQ(a.vt, VT_DISPATCH);
        CComVariant b = a;
        a.Clear();
        EXPECT_EQ(a.vt, VT_EMPTY);
        EXPECT_EQ(g_liveDispatch, 1);
        // The move transfers b's reference to c, leaving b empty.
        CComVariant c = std::move(b);
        EXPECT_EQ(b.vt, VT_EMPTY);
        EXPECT_NE(VariantDispatch(&c), nullptr);

        VARIANT raw;
        VariantInit(&raw);
        // A plain VARIANT has no destructor, so raw must give the reference on through Attach or
        // be cleared by hand.
        EXPECT_EQ(c.Detach(&raw), S_OK);
        EXPECT_EQ(c.vt, VT_EMPTY);
        EXPECT_EQ(g_liveDispatch, 1);
        CComVariant d;
        EXPECT_EQ(d.Attach(&raw), S_OK);
        EXPECT_EQ(raw.vt, VT_EMPTY);
        EXPECT_EQ(d.vt, VT_DISPATCH);
    }
    // The destructor of d released the last reference when the block ended.
    EXPECT_EQ(g_liveDispatch, 0);

    CComVariant text(L"first");
    CComVariant other(L"second");
    other = text;
    EXPECT_NE(other.bstrVal, text.bstrVal);
    EXPECT_EQ(VariantText(&other), L"first");
    CComVariant fromHolder(CComBSTR(3, L"a\0b"));
    EXPECT_EQ(SysStringLen(fromHolder.bstrVal), 3u);
}

TEST(CComVariant, ReadersLookThroughReferences)
{
    CComVariant text(L"http://shop.test/");
    // The reader follows two steps here: from ref to the CComVariant, then to its text. The target
    // must outlive ref.
    VARIANT ref = MakeByRef(&text);
    EXPECT_EQ(ref.vt, VT_BYREF | VT_VARIANT);
    EXPECT_EQ(VariantText(&ref), L"http://shop.test/");

    BSTR raw = SysAllocString(L"direct");
    // The variant stores the address of raw and not the text, so it needs no clear and must not be
    // read once raw is freed.
    VARIANT bstrRef = MakeByRef(&raw);
    EXPECT_EQ(VariantText(&bstrRef), L"direct");
    SysFreeString(raw);

    VARIANT_BOOL cancel = VARIANT_FALSE;
    // Writing through the variant changes the caller's own variable, which is how a by-reference
    // flag carries an answer back.
    VARIANT cancelRef = MakeByRef(&cancel);
    EXPECT_EQ(cancelRef.vt, VT_BYREF | VT_BOOL);
    *cancelRef.pboolVal = VARIANT_TRUE;
    EXPECT_EQ(cancel, VARIANT_TRUE);
    EXPECT_TRUE(VariantBool(&cancelRef));

    LONG number = 41;
    VARIANT numberRef = MakeByRef(&number);
    EXPECT_EQ(VariantLong(&numberRef), 41);
    SHORT small = -3;
    // VARIANT_BOOL is itself a 16-bit integer type, and MakeByRef marks its address as VT_BOOL, so
    // a SHORT goes through a separate function.
    VARIANT smallRef = platform::com::MakeByRefI2(&small);
    EXPECT_EQ(smallRef.vt, VT_BYREF | VT_I2);
    EXPECT_EQ(VariantLong(&smallRef), -3);
}

}  // namespace
