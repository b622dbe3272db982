/*
 * Turns the change list of a commit into a small text file and back. Write builds the whole text
 * in memory, one line per entry between a header and a trailer, and gives it the journal's name
 * only after the contents and the files it refers to are synced. Read accepts a journal whose
 * every line parses and otherwise raises, so recovery works from a complete list or from none.
 * Targets include the client folder in memory and are stored relative to it.
 */
#include "CommitJournal.h"

#include <cerrno>
#include <charconv>

#include "common/BinaryFile.h"
#include "common/NSysUtils.h"
#include "jobs/NError.h"
#include "platform/FileSystem.h"
#include "platform/OSError.h"
#include "platform/PathNames.h"
#include "update/ClientPaths.h"
#include "update/UpdaterTransaction.h"

namespace {

// Read compares this line whole, so a change to the entry layout needs a new text here; otherwise
// journals already on disk would be parsed by the new rules.
constexpr const char* Header = "ClientUpdater commit journal 2";
constexpr const char* Trailer = "end";
// Far more than the entries of any client folder; a larger file is no journal of ours.
constexpr uint64_t MaxJournalBytes = 64u << 20;
// Indexed by TJournalEntry::TKind, so the order must follow that enum. Read spells the same words
// out again.
const char* const KindWords[] = {"replace", "add", "remove"};

// Names are written with "%", control characters and DEL as "%XX", so that one
// entry is one line whatever the name holds.
std::string Escape(const std::string& AName) {
  static const char Hex[] = "0123456789ABCDEF";
  std::string Out;
  for (unsigned char C : AName) {
    // The unsigned type matters: bytes from 0x80 up pass unchanged instead of counting as negative
    // control characters. A newline becomes "%0A" and "%" itself "%25"; blanks stay, as the name
    // is the last field.
    if (C < 0x20 || C == 0x7f || C == '%') {
      Out += '%';
      Out += Hex[C >> 4];
      Out += Hex[C & 15];
    } else {
      Out += static_cast<char>(C);
    }
  }
  return Out;
}

bool Unescape(std::string_view AText, std::string& AName) {
  AName.clear();
  for (size_t I = 0; I < AText.size(); ++I) {
    if (AText[I] != '%') {
      AName += AText[I];
      continue;
    }
    unsigned Value = 0;
    if (I + 2 >= AText.size()) return false;
    auto [End, Error] = std::from_chars(AText.data() + I + 1, AText.data() + I + 3, Value, 16);
    // from_chars stops at the first character that is no hex digit, so "%4G" converts without an
    // error and is caught only by End.
    if (Error != std::errc() || End != AText.data() + I + 3) return false;
    AName += static_cast<char>(Value);
    I += 2;
  }
  return true;
}

// Where the name of a path below the folder begins: after the folder and one
// separator (either one where the system takes both); npos for a path outside it.
size_t NameStart(const std::string& AFolder, const std::string& APath) {
  if (AFolder.empty() || !APath.starts_with(AFolder)) return std::string::npos;
  if (IsPathDelimiter(AFolder.back())) return AFolder.size();
  // A common prefix is not enough: with the folder "/c/app", "/c/app/x.dll" gives 7, while
  // "/c/app2/x.dll" has "2" at position 6 and gives npos.
  return APath.size() > AFolder.size() && IsPathDelimiter(APath[AFolder.size()]) ? AFolder.size() + 1
                                                                                   : std::string::npos;
}

// The lines are views into AText, which must outlive them. A newline at the very end adds no empty
// line.
std::vector<std::string_view> SplitLines(const std::string& AText) {
  std::vector<std::string_view> Lines;
  for (size_t Start = 0; Start < AText.size();) {
    size_t End = AText.find('\n', Start);
    if (End == std::string::npos) End = AText.size();
    Lines.emplace_back(AText.data() + Start, End - Start);
    Start = End + 1;
  }
  return Lines;
}

// The number between the two positions of the line; false unless it is one, not
// negative.
bool ReadNumber(std::string_view ALine, size_t AFrom, size_t ATo, int64_t& AValue) {
  auto [End, Error] = std::from_chars(ALine.data() + AFrom, ALine.data() + ATo, AValue);
  // End must reach ATo, which refuses "12x"; an empty field or an overflow comes back as an error.
  return Error == std::errc() && End == ALine.data() + ATo && AValue >= 0;
}

}  // namespace

int64_t JournalStamp(const TSystemTime& ATime) {
  // Widened before multiplying, as the result needs 17 digits: 2024-03-05 07:08:09.010 gives
  // 20240305070809010.
  int64_t Date = (int64_t{ATime.Year} * 100 + ATime.Month) * 100 + ATime.Day;
  int64_t Time = ((int64_t{ATime.Hour} * 100 + ATime.Minute) * 100 + ATime.Second) * 1000 + ATime.Millisecond;
  return Date * 1000000000 + Time;
}

bool IsUpdaterOwnName(const std::string& AKey) { return IsStagingName(AKey) || IsInOwnFolder(AKey); }

bool IsInOwnFolder(const std::string& AKey) {
  size_t Length = std::string_view(OwnFolderName).size();
  return AKey.size() >= Length && SameText(AKey.substr(0, Length), OwnFolderName) &&
         (AKey.size() == Length || AKey[Length] == '\\');
}

TCommitJournal::TCommitJournal(std::string AClientFolder) : FClientFolder(std::move(AClientFolder)) {
  FClientFolder = WithoutTrailingDelimiters(std::move(FClientFolder));
}

std::string TCommitJournal::Path() const { return JoinNativePath(JoinNativePath(FClientFolder, OwnFolderName), "journal"); }

void TCommitJournal::Write(const std::vector<TJournalEntry>& AEntries, const std::vector<std::string>& ASyncAlsoFiles,
                           const std::vector<std::string>& ASyncAlsoFolders) {
  std::string Text = std::string(Header) + "\n";
  for (const TJournalEntry& Entry : AEntries) {
    size_t Name = NameStart(FClientFolder, Entry.Target);
    // Raised while the text is still only in memory, so a bad target leaves the disk untouched.
    if (Name == std::string::npos) throw ENError("Файл вне папки клиента: " + Entry.Target, -1);
    Text += KindWords[Entry.Kind];
    Text += ' ';
    Text += std::to_string(Entry.Size);
    Text += ' ';
    Text += std::to_string(Entry.Stamp);
    Text += ' ';
    Text += Escape(Entry.Target.substr(Name));
    Text += '\n';
  }
  Text += std::string(Trailer) + "\n";
  std::string Folder = ExtractFileDir(Path());
  if (!FileSystem().ForceDirectories(Folder)) RaiseLastOSError();
  std::string Temporary = Path() + ".tmp";
  std::unique_ptr<TFileWriter> File = FileSystem().CreateFileWriter(Temporary);
  if (!File || !File->Write(Text.data(), Text.size())) RaiseLastOSError();
  File.reset();
  std::vector<std::string> Files = ASyncAlsoFiles;
  Files.push_back(Temporary);
  std::vector<std::string> Folders = ASyncAlsoFolders;
  Folders.push_back(Folder);
  // This must precede the rename: after a power cut the journal's name could otherwise stand for
  // incomplete contents or promise staged files that were not saved.
  if (!FileSystem().SyncWritten(Files, Folders)) RaiseLastOSError();
  if (!FileSystem().RenameReplace(Temporary, Path())) RaiseLastOSError();
  // Makes the rename itself durable; swaps may start only after this.
  if (!FileSystem().SyncWritten({}, {Folder})) RaiseLastOSError();
}

bool TCommitJournal::Read(std::vector<TJournalEntry>& AEntries) const {
  // When Read raises, the list may hold the entries parsed so far and must not be used.
  AEntries.clear();
  if (FileSystem().GetFileKind(Path()) == TFileKind::None) return false;
  auto Refuse = [this]() -> bool { throw ENError("Журнал обновления не читается: " + Path(), -1); };
  if (FileSystem().GetFileKind(Path()) != TFileKind::Regular) return Refuse();
  TBinaryFile File(Path());
  if (File.Size() > MaxJournalBytes) return Refuse();
  std::string Text = File.Read(0, File.Size());
  std::vector<std::string_view> Lines = SplitLines(Text);
  // The count is tested first because front() and back() need a line. A missing trailer reveals a
  // text that was cut short.
  if (Lines.size() < 2 || Lines.front() != Header || Lines.back() != Trailer) return Refuse();
  for (size_t I = 1; I + 1 < Lines.size(); ++I) {
    std::string_view Line = Lines[I];
    // Only the first three blanks separate fields, so "add 10 20 My File.txt" keeps the name "My
    // File.txt" whole.
    size_t Blank1 = Line.find(' ');
    size_t Blank2 = Blank1 == std::string_view::npos ? Blank1 : Line.find(' ', Blank1 + 1);
    size_t Blank3 = Blank2 == std::string_view::npos ? Blank2 : Line.find(' ', Blank2 + 1);
    if (Blank3 == std::string_view::npos) return Refuse();
    TJournalEntry Entry;
    std::string_view Kind = Line.substr(0, Blank1);
    if (Kind == "replace") Entry.Kind = TJournalEntry::Replace;
    else if (Kind == "add") Entry.Kind = TJournalEntry::Add;
    else if (Kind == "remove") Entry.Kind = TJournalEntry::Remove;
    else return Refuse();
    std::string Name;
    // The path is checked after unescaping, since "%2E%2E" turns into ".." only then.
    if (!ReadNumber(Line, Blank1 + 1, Blank2, Entry.Size) || !ReadNumber(Line, Blank2 + 1, Blank3, Entry.Stamp) ||
        !Unescape(Line.substr(Blank3 + 1), Name) || !IsContainedRelativePath(Name))
      return Refuse();
    Entry.Target = JoinNativePath(FClientFolder, Name);
    AEntries.push_back(std::move(Entry));
  }
  return true;
}

void TCommitJournal::Remove() {
  Unlink();
  if (!FileSystem().SyncWritten({}, {ExtractFileDir(Path())})) RaiseLastOSError();
}

void TCommitJournal::RemoveAfterCommit() { Unlink(); }

void TCommitJournal::Unlink() {
  // A journal that is already gone counts as removed, so repeating the call does no harm.
  if (!FileSystem().DeleteFile(Path()) && GetLastOSError() != ENOENT) RaiseLastOSError();
}
