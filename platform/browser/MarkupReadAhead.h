// This platform's own addition to a browser object: a helper that will read the body's markup
// of the document a navigation leads to, once that document has loaded, says so while the
// navigation is announced (BeforeNavigate2). The browser may then read the markup ahead, as
// soon as the document is parsed and while the page still loads its pictures and frames, and
// hand that copy out at the later read when nothing in the document changed in between; the
// read gives the same text either way. Browsers of other platforms need not have it.
#pragma once

#include "platform/com/Com.h"

struct IBodyMarkupReadAhead : IUnknown {
    static constexpr IID iid = platform::com::MakeGuid("4A7C2E91-6B3D-4F58-8D1E-2C9F5B7A3E60");

    // For the document of the navigation being announced; S_FALSE where the browser object
    // does not read ahead (a frame's).
    virtual HRESULT ReadBodyMarkupAhead() = 0;
};

inline constexpr IID IID_IBodyMarkupReadAhead = IBodyMarkupReadAhead::iid;
