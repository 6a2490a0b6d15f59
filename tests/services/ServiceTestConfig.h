// The deployment configuration the service tests run with: every host, key and account has a
// value of its own, so a test sees which one a URL was built from.
#pragma once

#include <map>
#include <string>

namespace vantro::servicetest {

inline std::map<std::string, std::string> TestConfig(const std::string& host = "127.0.0.1:9") {
    return {
        {"shopping.host", host},
        {"shopping.namespace", "urn:types.test.shopping"},
        {"shopping.apikey.default", "dddddddd-0000-0000-0000-000000000000"},
        {"shopping.trackingid.default", "1000000"},
        {"shopping.apikey.fr", "ffffffff-0000-0000-0000-000000000001"},
        {"shopping.trackingid.fr", "1000001"},
        {"shopping.apikey.uk", "aaaaaaaa-0000-0000-0000-000000000002"},
        {"shopping.trackingid.uk", "1000002"},
        {"shopping.apikey.us", "bbbbbbbb-0000-0000-0000-000000000003"},
        {"shopping.trackingid.us", "1000003"},
        {"shopping.apikey.au", "cccccccc-0000-0000-0000-000000000004"},
        {"shopping.trackingid.au", "1000004"},
        {"pangora.host.de", host},
        {"pangora.host.uk", host},
        {"pangora.host.it", host},
        {"pangora.imagehost", "images.test"},
        {"pangora.namespace", "http://test.pangora/livexml/2.2"},
        {"pangora.document.de", "ownaccnt-de.portal.xml"},
        {"pangora.demo.user", "demoacc"},
        {"pangora.demo.password", "Demo1234"},
        {"pangora.own.user", "ownaccnt1"},
        {"pangora.own.password", "Own56789"},
    };
}

} // namespace vantro::servicetest
