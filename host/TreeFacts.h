// What the browser host knows of a document's tree from its own writes, so that it can tell
// without asking the page that an element of some id exists.
//
// Facts come from two sources: the page, which tells at the end of every call that answers
// whether the elements of the watched handles are in the document (connected) or stand alone
// (no parent), and the host's queued writes, applied in order: appending a lone element to a
// connected one, setting an element's markup or id. A write this side does not follow (any
// other) forgets everything until the page tells again; what the followed writes made stays
// known across the page's answers while its element stays where it was. Setting an element's markup also
// forgets what was known of elements that are not known to be its ancestors, as they might
// have been inside it.
//
// The page's own scripts are taken to leave the tree alone between two calls of the host, as
// they do while a handler of the old browser runs.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace host {

class CTreeFacts {
public:
    // A handle that names an element known to be in the document (the body, an element found).
    void FindsConnected(long handle);
    // A handle that names a new element that stands alone (createElement).
    void Creates(long handle);
    void Appends(long parent, long child);
    void SetsMarkup(long element, const std::string& markup);
    void SetsId(long element, const std::string& id);
    void Releases(long handle);
    // A write of any other kind.
    void Forget();

    // The handles whose state the page is asked for at the next call that answers, and what
    // it told: 1 in the document, 2 standing alone without a parent, anything else neither.
    std::vector<long> Watched() const;
    void Refresh(const std::vector<long>& handles, const std::vector<int>& states);

    // Whether the writes since the page last told make an element of this id exist now.
    bool MakesId(const std::string& id) const;

private:
    void Watch(long handle);
    bool IsAncestorOrSelf(long ancestor, long handle) const;

    std::set<long> m_connected;
    std::set<long> m_alone;
    std::map<long, long> m_parent;  // child -> parent, for appends made by this side
    struct Proof {
        long holder;  // the element with the id, or (markup) the element it is inside
        bool ownId;
    };
    std::map<std::string, Proof> m_ids;
    std::vector<long> m_watched;  // newest last
};

}  // namespace host
