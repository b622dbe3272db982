// The Win32 platform layer against the system (Wine in CI): files with Cyrillic
// names through the wide API, the swap renames, the real registry, named mutexes,
// processes, MD5 through CNG and the activation message.
#include <gtest/gtest.h>

#include <cerrno>
#include <random>

#include "TestSupport.h"
#include "platform/ActivationChannel.h"
#include "platform/EventLoop.h"
#include "platform/FileSystem.h"
#include "platform/Md5.h"
#include "platform/NamedMutex.h"
#include "platform/OSError.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/SysExceptions.h"

namespace {
// Mutexes, channels and registry keys are visible to other processes, so a random number keeps
// test runs from meeting under the same name.
std::string UniqueName(const std::string& APrefix) { return APrefix + std::to_string(std::random_device()()); }

TEST(Win32FileSystem, CyrillicNamesAreCreatedListedAndRead) {
  TTempDir Dir;
  std::string Folder = Dir / "Общая папка\\вложенная";
  // Neither of the two folder levels exists yet, so the call has to create both.
  ASSERT_TRUE(FileSystem().ForceDirectories(Folder));
  ASSERT_TRUE(FileSystem().AppendToFile(Folder + "\\Отчёт.txt", "данные"));
  std::vector<TSearchRec> Entries = FileSystem().ListFolder(Folder);
  ASSERT_EQ(Entries.size(), 1u);
  EXPECT_EQ(Entries[0].Name, "Отчёт.txt");
  // The size counts bytes, not letters: the six Cyrillic letters take 12 bytes in UTF-8.
  EXPECT_EQ(Entries[0].Size, static_cast<int64_t>(std::string("данные").size()));
  std::string Data;
  ASSERT_EQ(FileSystem().ReadRegularFile(Folder + "\\Отчёт.txt", 1024, Data), TFileRead::Done);
  EXPECT_EQ(Data, "данные");
  // A limit of 3 bytes is less than the file's 12, and the read reports this instead of returning
  // a shortened text.
  EXPECT_EQ(FileSystem().ReadRegularFile(Folder + "\\Отчёт.txt", 3, Data), TFileRead::TooLarge);
  EXPECT_EQ(FileSystem().ReadRegularFile(Folder, 1024, Data), TFileRead::NotRegular);
}

TEST(Win32FileSystem, RenameWithoutReplaceKeepsTheTarget) {
  TTempDir Dir;
  WriteFile(Dir / "a", "new");
  WriteFile(Dir / "b", "old");
  EXPECT_FALSE(FileSystem().RenameNoReplace(Dir / "a", Dir / "b"));
  // A refusal is reported with the POSIX code EEXIST also on Windows, so callers can test for the
  // same code on both platforms.
  EXPECT_EQ(GetLastOSError(), EEXIST);
  EXPECT_EQ(ReadFile(Dir / "b"), "old");
  ASSERT_TRUE(FileSystem().RenameReplace(Dir / "a", Dir / "b"));
  EXPECT_EQ(ReadFile(Dir / "b"), "new");
  EXPECT_FALSE(FileSystem().FileExists(Dir / "a"));
}

TEST(Win32FileSystem, TheSwapKeepsTheOldVersionUnderASecondName) {
  TTempDir Dir;
  WriteFile(Dir / "prog.exe", "old");
  WriteFile(Dir / "prog.exe.~new", "new");
  // The order matters: the old version gets its second name first, and the replacing rename then
  // takes only the first name away from it. So "prog.exe" exists at every step, and the reverse
  // order would put the new version under both names.
  ASSERT_TRUE(FileSystem().LinkFile(Dir / "prog.exe", Dir / "prog.exe.~del"));
  ASSERT_TRUE(FileSystem().RenameReplace(Dir / "prog.exe.~new", Dir / "prog.exe"));
  EXPECT_EQ(ReadFile(Dir / "prog.exe"), "new");
  EXPECT_EQ(ReadFile(Dir / "prog.exe.~del"), "old");
  EXPECT_FALSE(FileSystem().LinkFile(Dir / "prog.exe", Dir / "prog.exe.~del"));
  EXPECT_EQ(GetLastOSError(), EEXIST);
}

TEST(Win32FileSystem, CopyKeepsTheLastWriteTimeAndRefusesAnExistingTarget) {
  TTempDir Dir;
  WriteFile(Dir / "src", "payload");
  // The odd second and the 890 ms make both roundings visible: 7.890 seconds have to arrive as
  // 6.000 in the copy.
  ASSERT_TRUE(FileSystem().SetFileTime(Dir / "src", TSystemTime{2021, 3, 4, 5, 6, 7, 890}));
  ASSERT_TRUE(FileSystem().CopyFile(Dir / "src", Dir / "dst", true));
  TSearchRec Info;
  ASSERT_TRUE(FileSystem().GetFileInfo(Dir / "dst", Info));
  TSystemTime Even{2021, 3, 4, 5, 6, 6, 0};  // seconds rounded down to even, no fraction
  EXPECT_EQ(Info.LastWrite.Year, Even.Year);
  EXPECT_EQ(Info.LastWrite.Hour, Even.Hour);
  EXPECT_EQ(Info.LastWrite.Second, Even.Second);
  EXPECT_EQ(Info.LastWrite.Millisecond, 0);
  // With true as the last argument an existing target is refused, and with false, further down, it
  // is overwritten.
  EXPECT_FALSE(FileSystem().CopyFile(Dir / "src", Dir / "dst", true));
  EXPECT_EQ(GetLastOSError(), EEXIST);
  WriteFile(Dir / "src", "changed");
  EXPECT_TRUE(FileSystem().CopyFile(Dir / "src", Dir / "dst", false));
  EXPECT_EQ(ReadFile(Dir / "dst"), "changed");
}

TEST(Win32FileSystem, ReadOnlyFilesAndFolders) {
  TTempDir Dir;
  WriteFile(Dir / "f", "x");
  ASSERT_TRUE(FileSystem().SetReadOnly(Dir / "f", true));
  TSearchRec Info;
  ASSERT_TRUE(FileSystem().GetFileInfo(Dir / "f", Info));
  EXPECT_TRUE(Info.ReadOnly);
  // The mark is taken off before the deletion because Windows does not delete a file that is
  // read-only.
  ASSERT_TRUE(FileSystem().SetReadOnly(Dir / "f", false));
  EXPECT_TRUE(FileSystem().DeleteFile(Dir / "f"));
  EXPECT_FALSE(FileSystem().DeleteFile(Dir.Path()));
  EXPECT_EQ(GetLastOSError(), EISDIR);
}

TEST(Win32FileSystem, AWriterCutsAndExtends) {
  TTempDir Dir;
  auto Writer = FileSystem().CreateFileWriter(Dir / "w");
  ASSERT_TRUE(Writer);
  ASSERT_TRUE(Writer->Write("abcdef", 6));
  ASSERT_TRUE(Writer->SetSize(3));
  // Releasing the writer closes the file, so that the content is complete and nothing holds it
  // open when it is read back.
  Writer.reset();
  EXPECT_EQ(ReadFile(Dir / "w"), "abc");
}

// These tests work in the real hive of the current user, each below a key with a random last part.
// TearDown runs even after a failed ASSERT and removes that key with all its subkeys, so a test
// must not write outside FKey.
class Win32Registry : public testing::Test {
 protected:
  void TearDown() override { TRegistryStore(TRegHive::CurrentUser).DeleteKey(FKey); }
  std::string FKey = UniqueName("Software\\Orvel\\UpdaterTest\\");
};

TEST_F(Win32Registry, TypedValuesWithNamesWithoutRegardToCase) {
  TRegistryStore Store(TRegHive::CurrentUser);
  auto Key = Store.OpenKey(FKey, true, false);
  Key->WriteInteger("Count", -2);
  Key->WriteString("Path", "\\\\srv\\Общая папка");
  Key->WriteExpandString("Home", "%APPDATA%\\Orvel");
  Key->WriteBinaryData("Blob", {0, 1, 255});
  auto Again = Store.OpenKey(FKey, false, true);
  ASSERT_TRUE(Again);
  // The lookups use a different case than the writes did, and the value has to be found all the
  // same.
  EXPECT_EQ(Again->ReadInteger("COUNT"), -2);
  EXPECT_EQ(Again->ReadString("path"), "\\\\srv\\Общая папка");
  EXPECT_EQ(Again->GetDataType("Home"), TRegDataType::rdExpandString);
  EXPECT_EQ(Again->ReadString("Home"), "%APPDATA%\\Orvel");
  EXPECT_EQ(Again->ReadBinaryData("blob"), (std::vector<uint8_t>{0, 1, 255}));
  // The names come back sorted, not in the order of writing, which was Count, Path, Home, Blob.
  EXPECT_EQ(Again->GetValueNames(), (std::vector<std::string>{"Blob", "Count", "Home", "Path"}));
}

TEST_F(Win32Registry, ErrorsOfReadsAndWrites) {
  TRegistryStore Store(TRegHive::CurrentUser);
  Store.OpenKey(FKey, true, false)->WriteString("Text", "x");
  // Opened for reading only, which is why the write below throws although the value exists and has
  // the right type.
  auto Key = Store.OpenKey(FKey, false, true);
  EXPECT_THROW(Key->ReadInteger("Text"), ERegistryException);
  EXPECT_THROW(Key->ReadString("Missing"), ERegistryException);
  EXPECT_THROW(Key->WriteString("Text", "y"), ERegistryException);
  // A missing key that may not be created gives an empty pointer, unlike a missing value, which
  // throws.
  EXPECT_FALSE(Store.OpenKey(FKey + "\\Missing", false, true));
  EXPECT_THROW(Store.DeleteKey("\\"), ERegistryException);
}

TEST_F(Win32Registry, KeyTreesAreCopiedReadAndDeleted) {
  TRegistryStore Store(TRegHive::CurrentUser);
  // Creating the deep key also creates "Source" above it, and the next line just opens that key
  // and adds a value.
  Store.OpenKey(FKey + "\\Source\\Sub", true, false)->WriteInteger("Deep", 7);
  Store.OpenKey(FKey + "\\Source", true, false)->WriteString("Top", "t");
  ASSERT_TRUE(Store.CopyKey(FKey + "\\Source", FKey + "\\Copy"));
  EXPECT_EQ(Store.OpenKey(FKey + "\\copy\\SUB", false, true)->ReadInteger("Deep"), 7);
  EXPECT_THROW(Store.CopyKey(FKey + "\\Source", FKey + "\\Source\\Inner"), ERegistryException);
  auto Tree = Store.ReadTree(FKey + "\\Copy");
  ASSERT_TRUE(Tree);
  Store.WriteTree(FKey + "\\Written", *Tree);
  auto Back = Store.ReadTree(FKey + "\\Written");
  ASSERT_TRUE(Back);
  // Values and subkeys are compared apart from the trees' own names, which differ because one tree
  // was read from "Copy" and the other from "Written".
  EXPECT_EQ(Back->Values, Tree->Values);
  EXPECT_EQ(Back->SubKeys, Tree->SubKeys);
  EXPECT_TRUE(Store.DeleteKey(FKey + "\\Source"));
  EXPECT_FALSE(Store.KeyExists(FKey + "\\Source\\Sub"));
  EXPECT_FALSE(Store.DeleteKey(FKey + "\\Source"));
}

TEST(Win32NamedMutex, ASecondHolderIsRefusedUntilTheFirstLetsGo) {
  std::string Name = UniqueName("UpdaterTestMutex");
  // Starts as true so that the false expected below can only come from Create itself.
  bool Existed = true;
  auto First = TNamedMutex::Create(Name, Existed);
  ASSERT_TRUE(First);
  EXPECT_FALSE(Existed);
  EXPECT_TRUE(TNamedMutex::IsHeld(Name));
  // The second attempt gets no mutex but still reports through the flag that the name was taken.
  EXPECT_FALSE(TNamedMutex::Create(Name, Existed));
  EXPECT_TRUE(Existed);
  First.reset();
  EXPECT_FALSE(TNamedMutex::IsHeld(Name));
  // The mutex created here is a temporary that is released at the end of the statement.
  EXPECT_TRUE(TNamedMutex::Create(Name, Existed));
}

TEST(Win32Process, TheRunningProcessIsWaitedForAndAMissingOneIsNot) {
  auto Self = TProcessHandle::Open(GetCurrentProcessId());
  ASSERT_TRUE(Self);
  // A timeout of zero only asks for the state, and this process is plainly still running.
  EXPECT_EQ(Self->Wait(0), TProcessWait::TimedOut);
  EXPECT_FALSE(TProcessHandle::Open(0));
  EXPECT_FALSE(StartDetachedProcess("C:\\no such folder\\no such program.exe", {}));
}

TEST(Win32Paths, TheProgramAndTheUsersFolders) {
  // Ties the test to the name of its executable: renaming that program means changing the text
  // here.
  EXPECT_NE(GetModuleFileName().find("platform_tests"), std::string::npos);
  EXPECT_TRUE(FileSystem().DirectoryExists(GetPrivateTempFolder()));
  EXPECT_TRUE(FileSystem().DirectoryExists(GetRoamingAppDataFolder()));
}

TEST(Win32Md5, KnownDigests) {
  auto Abc = Md5Digest("abc");
  // The digest of "abc" starts with 0x90 and ends with 0x72, so checking both ends also catches a
  // reversed byte order.
  EXPECT_EQ(Abc[0], 0x90);
  EXPECT_EQ(Abc[15], 0x72);
  EXPECT_EQ(Md5Digest("")[0], 0xd4);
}

TEST(Win32Activation, AMessageReachesTheListenerThroughItsLoop) {
  std::string Name = UniqueName("UpdaterTestChannel");
  TEventLoop Loop;
  int Activated = 0;
  // Nobody listens under this name yet, so the message cannot be delivered and Send says so.
  EXPECT_FALSE(TActivationChannel::Send(Name));
  TActivationChannel Channel(Name, Loop, [&] { ++Activated; });
  // A name has one listener at a time: a second channel throws and leaves the first one working,
  // as the next lines show.
  EXPECT_THROW(TActivationChannel(Name, Loop, [] {}), EOSError);
  ASSERT_TRUE(TActivationChannel::Send(Name));
  // The handler runs from within the loop, so the test has to keep processing events. It stops at
  // the first activation or after 20 passes, which keeps a lost message from hanging the test.
  for (int Pass = 0; Pass < 20 && Activated == 0; ++Pass) Loop.ProcessEvents(100);
  EXPECT_EQ(Activated, 1);
  bool Ran = false;
  Loop.Post([&] { Ran = true; });
  EXPECT_TRUE(Loop.ProcessEvents(1000));
  EXPECT_TRUE(Ran);
}
}  // namespace
