/*
 * Declares the registry target that an INF installation calls through the IInfTarget interface. It
 * declares no fields of its own, so each registry call names its root and key in full, and a bool
 * is all the caller learns about the outcome.
 */
#pragma once

#include "platform/inf/Inf.h"

namespace updater {

// The INF installation's registry and module registration on this machine's registry.
class CRegistryTarget : public platform::inf::IInfTarget {
public:
    bool CreateKey(const std::string& root, const std::string& key) override;
    bool SetValue(const std::string& root, const std::string& key, const std::string& name,
                  const platform::inf::RegValue& value, bool keepExisting) override;
    bool DeleteValue(const std::string& root, const std::string& key, const std::string& name) override;
    bool DeleteKey(const std::string& root, const std::string& key) override;
    bool RegisterModule(const std::string& path) override;
};

} // namespace updater
