// The user's system proxy: the registry value first, the proxy environment variables
// when it is missing; the request object's UseSystemProxy.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "TestSupport.h"
#include "platform/Registry.h"
#include "server/HTTPClient.h"
#include "server/HTTPLib_Indy.h"

namespace {

class SystemProxyTest : public ::testing::Test {
 protected:
  void SetRegistryProxy(const std::string& AValue) {
    TRegistryStore Store(TRegHive::CurrentUser);
    Store.OpenKey(InternetSettingsKey, true, false)
        ->WriteString(InternetSettingsProxyValue, AValue);
  }

  // A registry of the test's own (the hive files below Dir on POSIX, as
  // UnreadableRegistryGivesNoProxy needs them there).
  TRegistrySpace Registry;
  TTempDir Dir;
  TEnvGuard ConfigHome{"XDG_CONFIG_HOME", Dir.Path()};
  TEnvGuard MachineHive{HklmDatabaseVariable, Dir / "hklm.db"};
  TEnvGuard HttpProxy{"http_proxy", ""};
  TEnvGuard HttpsProxy{"https_proxy", ""};
};

}  // namespace

TEST_F(SystemProxyTest, RegistryValueThenEnvironment) {
  struct Case {
    std::optional<std::string> Registry;
    std::string HttpProxy, HttpsProxy;
    bool Found;
    std::string Server, Port;
  };
  const Case Cases[] = {
      {"proxy.corp:8080", "", "", true, "proxy.corp", "8080"},
      {" proxy.corp : 8080 ", "", "", true, "proxy.corp", "8080"},
      {"proxy.corp", "", "", true, "proxy.corp", ""},
      {"proxy.corp:8080", "http://env:3128", "", true, "proxy.corp", "8080"},
      {std::nullopt, "http://user:secret@env.proxy:3128/", "", true, "env.proxy", "3128"},
      {std::nullopt, "env.proxy:3128", "https://other:1", true, "env.proxy", "3128"},
      {std::nullopt, "", "https://secure.proxy:8443", true, "secure.proxy", "8443"},
      {std::nullopt, "http://[::1]:3128", "", true, "[::1]", "3128"},
      {std::nullopt, "http://plain.proxy", "", true, "plain.proxy", ""},
      {"", "", "", false, "", ""},
      {std::nullopt, "", "", false, "", ""},
  };
  for (const Case& C : Cases) {
    TRegistryStore(TRegHive::CurrentUser).DeleteKey(InternetSettingsKey);
    if (C.Registry) SetRegistryProxy(*C.Registry);
    TEnvGuard Http("http_proxy", C.HttpProxy), Https("https_proxy", C.HttpsProxy);
    std::string Server = "old", Port = "old";
    EXPECT_EQ(ReadSystemProxy(Server, Port), C.Found)
        << C.Registry.value_or("(none)") << " " << C.HttpProxy;
    EXPECT_EQ(Server, C.Server) << C.Registry.value_or("(none)") << " " << C.HttpProxy;
    EXPECT_EQ(Port, C.Port) << C.Registry.value_or("(none)") << " " << C.HttpProxy;
  }
}

#ifndef _WIN32
// The registry store of the POSIX build is a file that can be spoilt; Windows's
// registry cannot be made unreadable by a test.
TEST_F(SystemProxyTest, UnreadableRegistryGivesNoProxy) {
  std::filesystem::create_directories(Dir / "Orvel");
  WriteFile(Dir / "Orvel/registry.db", std::string(4096, 'x'));
  TEnvGuard Http("http_proxy", "http://env:3128");
  std::string Server, Port;
  EXPECT_FALSE(ReadSystemProxy(Server, Port));
  EXPECT_EQ(Server + Port, "");
}
#endif

TEST_F(SystemProxyTest, RequestObjectTakesTheSystemProxy) {
  IfxHttpRequestPtr Request = CreateHttpRequest(CreateIndyHttpLib());
  Request->SetProxyServer("kept");
  Request->SetProxyPort("1");
  EXPECT_FALSE(Request->UseSystemProxy());
  EXPECT_EQ(Request->ProxyServer() + ":" + Request->ProxyPort(), "kept:1");

  SetRegistryProxy("proxy.corp:8080");
  EXPECT_TRUE(Request->UseSystemProxy());
  EXPECT_EQ(Request->ProxyServer() + ":" + Request->ProxyPort(), "proxy.corp:8080");
}
