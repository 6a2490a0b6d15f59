// This platform's own addition to a browser object: a helper that will read the body's markup
// of the document a navigation leads to, once that document has loaded, says so while the
// navigation is announced (BeforeNavigate2). The browser may then read the markup ahead, as
// soon as the document is parsed and while the page still loads its pictures and frames, and
// hand that copy out at the later read when nothing in the document changed in between; the
// read gives the same text either way. The helper may also be handed the copy as soon as it is
// in. Browsers of other platforms need not have it.
#pragma once

#include "platform/com/Com.h"

#include <functional>
#include <memory>
#include <string>

struct IBodyMarkupReadAhead : IUnknown {
    static constexpr IID iid = platform::com::MakeGuid("4A7C2E91-6B3D-4F58-8D1E-2C9F5B7A3E61");

    // For the document of the navigation being announced; S_FALSE where the browser object
    // does not read ahead (a frame's).
    virtual HRESULT ReadBodyMarkupAhead() = 0;
    // Hands the copy read ahead (UTF-8) to `onCopy` once it is in, on the thread of the
    // helper's own calls, so that a helper can start on it while the page still loads. It is
    // the text the later read gives if nothing changed in between; the helper still reads then
    // and compares. `onCopy` is called once at most, and dropped at the next navigation of the
    // page, when the copy cannot be had, and by a call with an empty function, which a helper
    // makes before it lets go of the browser.
    virtual HRESULT WhenBodyMarkupReadAhead(std::function<void(std::shared_ptr<const std::string> markup)> onCopy) = 0;
};

inline constexpr IID IID_IBodyMarkupReadAhead = IBodyMarkupReadAhead::iid;
