#pragma once
// The names of the deployment configuration and their defaults. A part that needs a new
// value adds its line here.
#include <span>
#include <string_view>

namespace platform {

struct ConfigEntry {
  std::string_view name;
  std::wstring_view defaultValue;
};

namespace config {
// Hosts are written as "host" or "host:port", without "http://".
inline constexpr std::string_view kUpdateHost = "update.host";            // update server
inline constexpr std::string_view kWebHost = "web.host";                  // product web site
inline constexpr std::string_view kPartnerHost = "partner.host";          // partner comparison site
inline constexpr std::string_view kShoppingHost = "shopping.host";        // shopping search API
inline constexpr std::string_view kShoppingNamespace = "shopping.namespace";
// Shopping search credentials: ".default", ".fr", ".uk", ".us", ".au" appended.
inline constexpr std::string_view kShoppingKeyPrefix = "shopping.apikey";
inline constexpr std::string_view kShoppingTrackingPrefix = "shopping.trackingid";
inline constexpr std::string_view kPangoraHostDe = "pangora.host.de";
inline constexpr std::string_view kPangoraHostUk = "pangora.host.uk";
inline constexpr std::string_view kPangoraHostIt = "pangora.host.it";
inline constexpr std::string_view kPangoraImageHost = "pangora.imagehost";
inline constexpr std::string_view kPangoraNamespace = "pangora.namespace";
inline constexpr std::string_view kPangoraGermanDocument = "pangora.document.de";
inline constexpr std::string_view kPangoraDemoUser = "pangora.demo.user";
inline constexpr std::string_view kPangoraDemoPassword = "pangora.demo.password";
inline constexpr std::string_view kPangoraOwnUser = "pangora.own.user";
inline constexpr std::string_view kPangoraOwnPassword = "pangora.own.password";
// The Updater's trust in an update archive: the root certificate file (PEM) its signature must
// chain to, and the publisher it must name (the signer's whole subject or its common name).
inline constexpr std::string_view kUpdateCaFile = "update.cafile";
inline constexpr std::string_view kUpdatePublisher = "update.publisher";
}  // namespace config

// Every known name with its default.
std::span<const ConfigEntry> DeploymentSchema();

}  // namespace platform
