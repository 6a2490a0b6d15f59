// Neither the HTML reader nor the XML document ever prints libxml2's complaints.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/xml/HtmlXPath.h"
#include "platform/xml/XmlDocument.h"

namespace platform::xml {
namespace {

// Captures what is written to file descriptor 2 while `f` runs.
template <class F>
std::string CaptureStderr(F f) {
    std::fflush(stderr);
    char path[] = "/tmp/xml-stderr-XXXXXX";
    const int fd = ::mkstemp(path);
    const int saved = ::dup(2);
    ::dup2(fd, 2);
    f();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    std::string text;
    ::lseek(fd, 0, SEEK_SET);
    char buf[256];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0)
        text.append(buf, static_cast<size_t>(n));
    ::close(fd);
    ::unlink(path);
    return text;
}

TEST(SilenceTest, ParsersAndXPathErrorsPrintNothing) {
    const std::string out = CaptureStderr([] {
        HtmlFirstNodeText("<h1><<<&bogus;</p></h1>\xff\xfe", "//h1[");
        HtmlFirstNodeText("<x:y z:q='1'>", "//h1)(");
        CXmlDocument doc;
        doc.LoadXml("<a><b></a>");
        doc.LoadXml("<a>\xff</a>");
        doc.LoadXml("<a/>");
        doc.SelectNodes("//u:undeclared");
        doc.SelectNodes("///");
    });
    EXPECT_EQ(out, "");
}

} // namespace
} // namespace platform::xml
