// The current user's system proxy: the "ProxyServer" value of the user's Internet
// settings in the registry, else the proxy environment variables. Stateless; any
// thread may call it (each call opens its own registry store).
#pragma once

#include <string>

// The registry key and value that hold the user's proxy ("host:port").
inline constexpr const char* InternetSettingsKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
inline constexpr const char* InternetSettingsProxyValue = "ProxyServer";

// True when a proxy server is found. The registry value, when it is there and not
// empty, is split at its first ":" into server and port (both trimmed; no ":" gives
// an empty port). Without it, http_proxy and then https_proxy are read as
// [scheme://][user[:password]@]host[:port][/...]; the credentials are not taken. A
// failure while reading the registry gives false. Never raises: the texts are then
// empty.
bool ReadSystemProxy(std::string& AServer, std::string& APort);

// The host and port of a proxy URL as the environment variables give it.
void SplitProxyURL(const std::string& AURL, std::string& AServer, std::string& APort);
