/*
 * Runs one command of the signing tool: the first argument picks the command, which reads its
 * other arguments, does its work with the key, the manifest or the machine hive, and prints the
 * result to the stream it was given. Failures travel as exceptions up to RunUpdaterSign, which
 * turns them into a message and an exit code. The manifest command signs the same text that it
 * writes, and verify checks the signature over the text as read from the file before it parses
 * that text.
 */
#include "SignTool.h"

#include <charconv>
#include <chrono>
#include <map>

#include "ReleaseFolder.h"
#include "SigningKey.h"
#include "platform/FileSystem.h"
#include "platform/Registry.h"
#include "trust/ManifestSignature.h"
#include "trust/TrustError.h"
#include "trust/TrustedKeys.h"
#include "trust/UpdateManifest.h"

namespace {

const char* const Usage =
    "Usage:\n"
    "  updater-sign keygen <private key file>\n"
    "      make a P-256 key; the file (PEM, mode 0600) must not exist; prints the public key\n"
    "  updater-sign pubkey <private key file>      print the public key of a private key\n"
    "  updater-sign manifest <folder> --key <private key file> --serial <n>\n"
    "               (--expires <2027-01-31T00:00:00Z> | --days <n>)\n"
    "      write <folder>/update.manifest and its signature update.manifest.sig\n"
    "  updater-sign verify <folder> [--pubkey <public key>]\n"
    "      check the signature (by the given key, else by the trusted keys) and every file\n"
    "  updater-sign trust <public key>\n"
    "      add the key to the trusted keys of the machine hive (administrators only)\n";

constexpr const char* ManifestFile = "update.manifest";
constexpr const char* SignatureFile = "update.manifest.sig";

// A type of its own lets RunUpdaterSign answer a wrong command line with the usage text and exit
// code 2, while other errors give 1.
class EUsage : public ETrustError {
  using ETrustError::ETrustError;
};

// "--name value" pairs after the positional arguments.
std::map<std::string, std::string> Options(const std::vector<std::string>& AArgs, size_t AFirst) {
  std::map<std::string, std::string> Found;
  // Steps over a name and its value together, so "--key a --serial" fails at the last name, which
  // has no value.
  for (size_t I = AFirst; I < AArgs.size(); I += 2) {
    if (AArgs[I].rfind("--", 0) != 0 || I + 1 >= AArgs.size()) throw EUsage("Wrong option '" + AArgs[I] + "'");
    // The name is kept without its dashes ("--key" is found as "key"); an option given twice keeps
    // its last value.
    Found[AArgs[I].substr(2)] = AArgs[I + 1];
  }
  return Found;
}

// Takes the whole text or nothing: "12" gives 12, while "12x", an empty text, "-1" and a number
// too large for int64_t raise EUsage.
int64_t Number(const std::string& AText, const char* AWhat) {
  int64_t Value = 0;
  auto [End, Error] = std::from_chars(AText.data(), AText.data() + AText.size(), Value);
  if (Error != std::errc() || End != AText.data() + AText.size() || Value < 0)
    throw EUsage(std::string(AWhat) + " is not a number: " + AText);
  return Value;
}

// Any outcome but Done becomes an exception, so a caller has either the contents or no result at
// all.
std::string ReadWhole(const std::string& APath, uint64_t AMax) {
  std::string Data;
  if (FileSystem().ReadRegularFile(APath, AMax, Data) != TFileRead::Done) throw ETrustError("cannot read " + APath);
  return Data;
}

// The writer lives only for this call, so the one for the manifest is gone before the signature
// file is begun.
void WriteWhole(const std::string& APath, const std::string& AData) {
  std::unique_ptr<TFileWriter> Writer = FileSystem().CreateFileWriter(APath);
  if (!Writer || !Writer->Write(AData.data(), AData.size())) throw ETrustError("cannot write " + APath);
}

// ACount includes the command itself: 2 means the command and one argument. It is a lower bound,
// because manifest and verify hand the arguments from index 2 on to Options.
void RequireCount(const std::vector<std::string>& AArgs, size_t ACount) {
  if (AArgs.size() < ACount) throw EUsage("Wrong number of arguments for '" + AArgs[0] + "'");
}

int KeyGen(const std::vector<std::string>& AArgs, std::ostream& AOut) {
  RequireCount(AArgs, 2);
  TSigningKey Key = TSigningKey::Generate();
  // Saving comes before printing, so a failed save, such as onto an existing file, leaves no
  // public key on the output whose private half is lost.
  Key.SavePrivate(AArgs[1]);
  AOut << Key.PublicKey().Base64() << "\n";
  return 0;
}

int PubKey(const std::vector<std::string>& AArgs, std::ostream& AOut) {
  RequireCount(AArgs, 2);
  AOut << TSigningKey::Load(AArgs[1]).PublicKey().Base64() << "\n";
  return 0;
}

int64_t Expiry(const std::map<std::string, std::string>& AOptions) {
  auto Expires = AOptions.find("expires");
  auto Days = AOptions.find("days");
  // The two tests are equal when both options or neither were given, so this lets through exactly
  // one of them.
  if ((Expires == AOptions.end()) == (Days == AOptions.end())) throw EUsage("Give either --expires or --days");
  int64_t Seconds = 0;
  if (Expires != AOptions.end() && !ParseUtcTime(Expires->second, Seconds))
    throw EUsage("--expires is not of the form 2027-01-31T00:00:00Z");
  // Counts from the present moment, not from midnight: --days 30 adds 30 * 86400 = 2592000 seconds
  // to the clock.
  if (Days != AOptions.end()) {
    Seconds = std::chrono::duration_cast<std::chrono::seconds>(
                  std::chrono::system_clock::now().time_since_epoch()).count() +
              Number(Days->second, "--days") * 86400;
  }
  return Seconds;
}

int MakeManifest(const std::vector<std::string>& AArgs, std::ostream& AOut) {
  RequireCount(AArgs, 2);
  std::map<std::string, std::string> Given = Options(AArgs, 2);
  if (!Given.count("key") || !Given.count("serial")) throw EUsage("manifest needs --key and --serial");
  // Loading the key first ends the command on a bad key file before the folder is read and before
  // anything is written.
  TSigningKey Key = TSigningKey::Load(Given["key"]);
  TUpdateManifest Manifest = BuildManifest(AArgs[1], Number(Given["serial"], "--serial"), Expiry(Given));
  // This one string is both written and signed; building the text a second time for the signature
  // could let the two drift apart.
  std::string Text = Manifest.Text();
  // A client that reads the pair between the two writes finds the signature not
  // matching and refuses the update; the next run takes the new pair.
  WriteWhole(AArgs[1] + "/" + ManifestFile, Text);
  WriteWhole(AArgs[1] + "/" + SignatureFile, Key.Sign(Text));
  AOut << Manifest.Files().size() << " files, serial " << Manifest.Serial() << ", expires "
       << FormatUtcTime(Manifest.Expires()) << ", key " << Key.PublicKey().Id() << "\n";
  return 0;
}

// One matching key is enough, so several trusted keys can be in use side by side; an empty list
// gives false.
bool SignedByAny(const std::vector<TPublicKey>& AKeys, const std::string& AText, const std::string& ASignature) {
  for (const TPublicKey& Key : AKeys)
    if (VerifySignature(Key, AText, ASignature)) return true;
  return false;
}

int Verify(const std::vector<std::string>& AArgs, std::ostream& AOut, std::ostream& AErr) {
  RequireCount(AArgs, 2);
  std::map<std::string, std::string> Given = Options(AArgs, 2);
  std::vector<TPublicKey> Keys;
  // A key given by --pubkey replaces the trusted keys and does not join them, so a folder can be
  // checked on a machine that does not trust its key.
  if (Given.count("pubkey"))
    Keys.push_back(TPublicKey::FromBase64(Given["pubkey"]));
  else
    Keys = LoadTrustedKeys();
  if (Keys.empty()) throw ETrustError("no trusted key is configured; give --pubkey");
  std::string Text = ReadWhole(AArgs[1] + "/" + ManifestFile, TUpdateManifest::MaxManifestSize);
  // A DER signature by a P-256 key takes at most 72 bytes, so this limit leaves ample room.
  std::string Signature = ReadWhole(AArgs[1] + "/" + SignatureFile, 4096);
  // Must stay ahead of Parse, so that only text signed by one of the keys is interpreted.
  if (!SignedByAny(Keys, Text, Signature)) throw ETrustError("the signature is not made by a trusted key");
  TUpdateManifest Manifest = TUpdateManifest::Parse(Text);
  std::vector<std::string> Problems = CheckFolder(AArgs[1], Manifest);
  // Differences in the folder are no exception: each goes to AErr, the summary still goes to AOut,
  // and the exit code becomes 1.
  for (const std::string& Problem : Problems) AErr << Problem << "\n";
  AOut << (Problems.empty() ? "verified: " : "NOT verified: ") << Manifest.Files().size() << " files, serial "
       << Manifest.Serial() << ", expires " << FormatUtcTime(Manifest.Expires()) << "\n";
  return Problems.empty() ? 0 : 1;
}

int Trust(const std::vector<std::string>& AArgs, std::ostream& AOut) {
  RequireCount(AArgs, 2);
  // Parsing the argument first keeps text that is no key out of the hive; what is stored is the
  // parsed key's own Base64 form.
  TPublicKey Key = TPublicKey::FromBase64(AArgs[1]);
  TRegistryStore Store(TRegHive::LocalMachine);
  // The value is named by the key's id, so trusting the same key again writes the same value and
  // adds no second one.
  Store.OpenKey(TrustedKeysRegistryKey, true, false)->WriteString(Key.Id(), Key.Base64());
  AOut << "trusted key " << Key.Id() << " written to HKEY_LOCAL_MACHINE\\" << TrustedKeysRegistryKey << "\n";
  return 0;
}

// AArgs must hold at least the command; RunUpdaterSign checks that before the call.
int Dispatch(const std::vector<std::string>& AArgs, std::ostream& AOut, std::ostream& AErr) {
  const std::string& Command = AArgs[0];
  if (Command == "keygen") return KeyGen(AArgs, AOut);
  if (Command == "pubkey") return PubKey(AArgs, AOut);
  if (Command == "manifest") return MakeManifest(AArgs, AOut);
  if (Command == "verify") return Verify(AArgs, AOut, AErr);
  if (Command == "trust") return Trust(AArgs, AOut);
  throw EUsage("Unknown command '" + Command + "'");
}

}  // namespace

int RunUpdaterSign(const std::vector<std::string>& AArgs, std::ostream& AOut, std::ostream& AErr) {
  try {
    if (AArgs.empty()) throw EUsage("No command given");
    return Dispatch(AArgs, AOut, AErr);
  } catch (const EUsage& E) {
    // This handler stands ahead of the general one, which would give exit code 1 and leave out the
    // usage text.
    AErr << "updater-sign: " << E.Message() << "\n" << Usage;
    return 2;
  } catch (const Exception& E) {
    AErr << "updater-sign: " << E.Message() << "\n";
    return 1;
  }
}
