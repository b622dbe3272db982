#include "server/SystemProxy.h"

#include <cstdlib>
#include <exception>
#include <optional>

#include "common/NSysUtils.h"
#include "platform/Registry.h"

namespace {

// The registry value; nullopt when the key or the value is missing or empty.
// Raises when the registry cannot be read.
std::optional<std::string> ReadRegistryProxy() {
  TRegistryStore Store(TRegHive::CurrentUser);
  auto Key = Store.OpenKey(InternetSettingsKey, false, true);
  if (!Key) return std::nullopt;
  auto Value = Key->FindValue(InternetSettingsProxyValue);
  if (!Value || Value->Text.empty()) return std::nullopt;
  return Key->ReadString(InternetSettingsProxyValue);
}

std::string EnvironmentProxy() {
  for (const char* Name : {"http_proxy", "https_proxy"}) {
    const char* Value = std::getenv(Name);
    if (Value && *Value) return Value;
  }
  return "";
}

}  // namespace

void SplitProxyURL(const std::string& AURL, std::string& AServer, std::string& APort) {
  std::string Text = Trim(AURL);
  if (size_t Scheme = Text.find("://"); Scheme != std::string::npos) Text.erase(0, Scheme + 3);
  if (size_t Path = Text.find('/'); Path != std::string::npos) Text.erase(Path);
  if (size_t At = Text.rfind('@'); At != std::string::npos) Text.erase(0, At + 1);
  // An IPv6 address keeps its brackets, so that the port after it is found.
  size_t HostEnd = Text.starts_with('[') ? Text.find(']') : 0;
  size_t Colon = Text.find(':', HostEnd == std::string::npos ? Text.size() : HostEnd);
  AServer = Trim(Text.substr(0, Colon));
  APort = Colon == std::string::npos ? "" : Trim(Text.substr(Colon + 1));
}

bool ReadSystemProxy(std::string& AServer, std::string& APort) {
  AServer.clear();
  APort.clear();
  try {
    if (auto Value = ReadRegistryProxy())
      SplitAtChar(*Value, ':', AServer, APort);
    else
      SplitProxyURL(EnvironmentProxy(), AServer, APort);
  } catch (const std::exception&) {
    // Reading the system proxy never fails its caller: no proxy is found.
    AServer.clear();
    APort.clear();
  }
  return !AServer.empty();
}
