/*
 * Holds the table of known names from which CConfig::Parse takes its defaults; a name absent here
 * is reported as unknown and its line ignored. Names must be unique, because lookups stop at the
 * first match and a second entry would never be seen. The shopping credentials are spelled out in
 * full since the header defines only their prefixes, so a new suffix needs both an apikey and a
 * trackingid line.
 */
#include "platform/config/ConfigNames.h"

namespace platform {
namespace {

// Placeholders only: a deployment supplies the real hosts, namespaces and credentials.
constexpr ConfigEntry kSchema[] = {
    {config::kUpdateHost, L"update.vantro.example"},
    {config::kWebHost, L"www.vantro.example"},
    {config::kPartnerHost, L"partner.vantro.example"},
    {config::kShoppingHost, L"api.shopping.example"},
    {config::kShoppingNamespace, L"urn:types.partner.api.shopping.example"},
    {"shopping.apikey.default", L"00000000-0000-0000-0000-000000000000"},
    {"shopping.trackingid.default", L"0000000"},
    {"shopping.apikey.fr", L"00000000-0000-0000-0000-000000000001"},
    {"shopping.trackingid.fr", L"0000001"},
    {"shopping.apikey.uk", L"00000000-0000-0000-0000-000000000002"},
    {"shopping.trackingid.uk", L"0000002"},
    {"shopping.apikey.us", L"00000000-0000-0000-0000-000000000003"},
    {"shopping.trackingid.us", L"0000003"},
    {"shopping.apikey.au", L"00000000-0000-0000-0000-000000000004"},
    {"shopping.trackingid.au", L"0000004"},
    {config::kPangoraHostDe, L"de.pangora.example"},
    {config::kPangoraHostUk, L"uk.pangora.example"},
    {config::kPangoraHostIt, L"it.pangora.example"},
    {config::kPangoraImageHost, L"images.pangora.example"},
    {config::kPangoraNamespace, L"http://pangora.example/livexml/2.2"},
    {config::kPangoraGermanDocument, L"vantroacc-de.portal.xml"},
    {config::kPangoraDemoUser, L"demoacc"},
    {config::kPangoraDemoPassword, L"demopass"},
    {config::kPangoraOwnUser, L"vantroacc"},
    {config::kPangoraOwnPassword, L"ownpass1"},
    {config::kUpdateCaFile, L"/etc/vantro/update-root.pem"},
    {config::kUpdatePublisher, L"Vantro"},
};

}  // namespace

// The span refers to a constant array that lives as long as the program, so callers may keep it.
std::span<const ConfigEntry> DeploymentSchema() { return kSchema; }

}  // namespace platform
