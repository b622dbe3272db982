// A fixture with a registry of the test's own (TRegistrySpace) and a temporary folder
// for its files. RegistryRoot is put back at the end of each test.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "TestSupport.h"
#include "common/ClientNames.h"
#include "platform/Registry.h"
#include "platform/SysExceptions.h"

class TRegistryFixture : public ::testing::Test {
 protected:
  ~TRegistryFixture() override { RegistryRoot = FSavedRoot; }

  // The current user's hive, to look at what the code under test stored.
  TRegistryStore UserHive() { return TRegistryStore(TRegHive::CurrentUser); }

  TTempDir Dir;
  TRegistrySpace Registry;

 private:
  std::string FSavedRoot = RegistryRoot;
};

// "<class name>: <message>" of the exception that the action raises; "no error" when
// it raises none.
inline std::string ErrorOf(const std::function<void()>& AAction) {
  try {
    AAction();
  } catch (const Exception& E) {
    return std::string(E.ClassName()) + ": " + E.Message();
  }
  return "no error";
}
