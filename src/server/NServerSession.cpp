// The session documents of TNServer: password and certificate login with the check
// for an open session of the same user, logout, the anonymous session, the
// development-time connection and the data fetch. Each document is a server task
// sent through the session itself.
#include <charconv>
#include <cmath>
#include <exception>

#include "common/ClientNames.h"
#include "common/CompressionUtils.h"
#include "common/NSysUtils.h"
#include "common/NXMLUtils.h"
#include "common/RunLog.h"
#include "jobs/NError.h"
#include "jobs/NServerExec.h"
#include "platform/FileSystem.h"
#include "server/NServerMain.h"
#include "settings/IniFiles.h"
#include "ui/NLibDlgs.h"

namespace {

// The provider that serves the session count, login and logout tasks; the certificate check goes
// to "PUBLIC" instead.
const char* SessionProvider = "SESSIONPROVIDER";
// Must stay in lower case, because OpenNoBody compares it with the lower-cased user name.
const char* AnonymousUser = "nobody";
// Where a developer's machine keeps the client's settings file.
const char* DesignFolder = "x:\\build\\client\\";
const char* DesignServer = "localhost:2001";

INServerTaskPtr SessionTask(TNServer& AServer, const std::string& AAction) {
  return GetNServerTaskIntf(AServer, ProcTypeElement, SessionProvider, AAction);
}

// A missing attribute reads as empty text, as pugi gives an empty value for it. The callers decide
// what that means: no open session in CheckSessionsCount, but a conversion error for SESSION_ID.
std::string AttributeText(const TXMLRoot& ARoot, const char* AName) { return ARoot.Node.attribute(AName).value(); }

// Accepts leading spaces and one plus sign, which from_chars itself would refuse, and then needs
// digits up to the end. " +42" gives 42; "", "42 " and a number beyond 64 bits raise
// EConvertError.
int64_t StrToInt64(const std::string& AText) {
  size_t Pos = AText.find_first_not_of(' ');
  int64_t Value = 0;
  const char* First = AText.data() + (Pos == std::string::npos ? AText.size() : Pos);
  const char* Last = AText.data() + AText.size();
  if (First != Last && *First == '+') ++First;
  auto Result = std::from_chars(First, Last, Value);
  if (First == Last || Result.ec != std::errc() || Result.ptr != Last)
    throw EConvertError("'" + AText + "' is not a valid integer value");
  return Value;
}

// A currency value as the server writes it: a decimal number with a point.
std::string CurrToStr(double AValue) { return VarToStr(Variant(std::round(AValue * 10000) / 10000)); }

// from_chars ignores the locale, so the separator is a point on every machine: "12.5" is read,
// while "12,5" stops at the comma and raises.
double StrToCurr(const std::string& AText) {
  double Value = 0;
  const char* Last = AText.data() + AText.size();
  auto Result = std::from_chars(AText.data(), Last, Value);
  if (AText.empty() || Result.ec != std::errc() || Result.ptr != Last)
    throw EConvertError("'" + AText + "' is not a valid floating point value");
  return Value;
}

// The time of day is the fraction of a TDateTime, so 45000.75 becomes 45000.
TDateTime Today() { return std::floor(Now()); }

// The settings file of the developer folder, or an empty one that points to a
// CORBA server on this machine.
TMemIniFile DesignConnectionIni() {
  // Only the file name of the usual settings path is kept; the folder is replaced by the
  // developer's.
  std::string Path = ToNativePath(DesignFolder + ExtractFileName(ToNativePath(ConnectionIniPath)));
  if (FileSystem().FileExists(Path)) return TMemIniFile(Path);
  // This object holds no DesignUserName or DesignPassword, so OpenForDesign then logs in with
  // empty texts for both.
  TMemIniFile Ini;
  Ini.WriteString("SERVER", "ServerMode", CorbaServerMode);
  Ini.WriteString("CORBA", "Server", DesignServer);
  return Ini;
}

}  // namespace

void TNServer::Open(const std::string& AUserName, const std::string& APassword, int64_t ABudget_ID,
                    TDateTime AWorkDate) {
  // An empty new password means no change: Login then leaves NEW_PASSWORD out.
  Open(AUserName, APassword, "", ABudget_ID, AWorkDate);
}

void TNServer::Open(const std::string& AUserName, const std::string& APassword, const std::string& ANewPassword,
                    int64_t ABudget_ID, TDateTime AWorkDate) {
  // Stands outside the try block, so that a second Open on a running session raises without
  // disconnecting it.
  CheckInactive();
  if (!Initialized()) Init();
  try {
    // The steps depend on each other: the tasks need a connected transport, and the transport can
    // be told the session number only after Login has stored it. FActive is set last, so a session
    // never counts as open halfway.
    FIntf->Connect(AUserName, false);
    CheckSessionsCount(AUserName, "", "");
    Login(AUserName, APassword, ANewPassword, ABudget_ID, AWorkDate);
    FIntf->SetSessionID(FSessionID);
    FActive = true;
  } catch (...) {
    FActive = false;
    DisconnectAfterFailure();
    // Passes on the login's own exception; one caught inside DisconnectAfterFailure is finished by
    // then and does not replace it.
    throw;
  }
}

void TNServer::OpenCert(const std::string& AUserName, const std::string& AKeyPhrase, const std::string& ASignedPhrase,
                        const std::string& ACertSN, const std::string& ACertIssuerSN,
                        const std::string& ACertFingerPrint, const std::string& ACertEncodedBlob, int64_t ABudget_ID,
                        TDateTime AWorkDate) {
  CheckInactive();
  if (!Initialized()) Init();
  try {
    FIntf->Connect(AUserName, true);
    // The certificate is checked first, so a rejected one ends the attempt before the user is
    // asked about closing another session.
    VerifyCert(ACertEncodedBlob);
    // The empty login makes the check and its messages refer to the certificate.
    CheckSessionsCount("", ACertSN, ACertFingerPrint);
    CertLogin(AUserName, AKeyPhrase, ASignedPhrase, ACertSN, ACertIssuerSN, ACertEncodedBlob, ABudget_ID, AWorkDate);
    FIntf->SetSessionID(FSessionID);
  } catch (...) {
    DisconnectAfterFailure();
    throw;
  }
  FActive = true;
}

// Called from the catch blocks of Open and OpenCert, before they rethrow.
void TNServer::DisconnectAfterFailure() {
  try {
    FIntf->Disconnect();
  } catch (const std::exception& E) {
    // The failure of the login is the one that the caller must see; this one only
    // goes to the log.
    LogException(E);
  }
}

// Returns when the login may go on and raises otherwise. The server looks by login or by
// certificate fingerprint, one of which is empty; the serial number serves only the messages.
void TNServer::CheckSessionsCount(const std::string& ALogin, const std::string& ACertSN,
                                  const std::string& ACertFingerPrint) {
  INServerTaskPtr Task = SessionTask(*this, "check_sessions_count");
  Task->SetAttribute("LOGIN", ALogin);
  Task->SetAttribute("CERTFINGERPRINT", ACertFingerPrint);
  TXMLRoot Result = Task->ExecuteXML();
  if (AttributeText(Result, "session_already_exists") != "1") return;
  std::string Kind = ALogin.empty() ? "сертификатом" : "логином";
  std::string Name = ALogin.empty() ? ACertSN : ALogin;
  // Only an explicit "0" forbids the login; any other value, or none, leads to the question below.
  if (AttributeText(Result, "can_overwrite_session") == "0")
    throw ENError(FormatText("Для пользователя с %s '%s' уже существует открытая сессия. Вход в систему невозможен.",
                             {Kind, Name}),
                  0);
  if (!TDlg::Confirm("Для пользователя с %s '%s' уже существует открытая сессия, которая будет закрыта в случае "
                     "создания новой. Продолжить с закрытием старой сессии?",
                     {Kind, Name}, false))
    throw EAbort();
}

void TNServer::Login(const std::string& ALogin, const std::string& APassword, const std::string& ANewPassword,
                     int64_t ABudget_ID, TDateTime AWorkDate) {
  INServerTaskPtr Task = SessionTask(*this, "login");
  Task->SetAttribute("LOGIN", ALogin);
  Task->SetAttribute("PASSWORD", PasswordDigest(APassword));
  if (!ANewPassword.empty()) Task->SetAttribute("NEW_PASSWORD", PasswordDigest(ANewPassword));
  Task->SetAttribute("BUDGET_ID", std::to_string(ABudget_ID));
  Task->SetAttribute("CURDATE", DateTimeToText(AWorkDate));
  TXMLRoot Result = Task->ExecuteXML();
  // Converted before any member is assigned, so an answer without a valid number raises and leaves
  // the former identity unchanged.
  FSessionID = StrToInt64(AttributeText(Result, "SESSION_ID"));
  FUserName = ALogin;
  FBudget_ID = ABudget_ID;
  FWorkDate = AWorkDate;
}

void TNServer::VerifyCert(const std::string& ACertEncodedBlob) {
  INServerTaskPtr Task = GetNServerTaskIntf(*this, ProcTypeElement, "PUBLIC", "verify_cert");
  Task->SetAttribute("signFormat", "0");
  Task->SetAttribute("cert", ACertEncodedBlob);
  Task->ExecuteData();  // a rejection arrives as an exception
}

void TNServer::CertLogin(const std::string& AUserName, const std::string& AKeyPhrase, const std::string& ASignedPhrase,
                         const std::string& ACertSN, const std::string& ACertIssuerSN,
                         const std::string& ACertEncodedBlob, int64_t ABudget_ID, TDateTime AWorkDate) {
  INServerTaskPtr Task = SessionTask(*this, "crtlogin");
  Task->SetAttribute("LOGIN", AUserName);
  Task->SetAttribute("KEYPHRASE", AKeyPhrase);
  Task->SetAttribute("SIGNEDPHRASE", ASignedPhrase);
  Task->SetAttribute("CERTSN", ACertSN);
  Task->SetAttribute("CERTISSUERSN", ACertIssuerSN);
  Task->SetAttribute("CERTIFICATE", ACertEncodedBlob);
  Task->SetAttribute("BUDGET_ID", std::to_string(ABudget_ID));
  Task->SetAttribute("CURDATE", DateTimeToText(AWorkDate));
  TXMLRoot Result = Task->ExecuteXML();
  FSessionID = StrToInt64(AttributeText(Result, "SESSION_ID"));
  // The name comes from the server's answer, not from AUserName as in the password login, so
  // UserName() may differ from what the caller passed.
  FUserName = AttributeText(Result, "USER_NAME");
  FBudget_ID = ABudget_ID;
  FWorkDate = AWorkDate;
}

// Logs out, then disconnects, and holds back the first failure until the state is restored. An
// inactive session is left alone, so a repeated call does nothing.
void TNServer::Close(bool ARaiseMode) {
  if (!FActive) return;
  std::exception_ptr Failure;
  DisableInteractive();  // no question is asked during a logout
  try {
    FIntf->BeforeClose();
    Logout();
  } catch (...) {
    Failure = std::current_exception();
  }
  // A block of its own, so that the transport is disconnected even when the logout failed.
  try {
    FIntf->Disconnect();
  } catch (...) {
    // The earlier failure is kept, since it is the one that came first.
    if (!Failure) Failure = std::current_exception();
  }
  // Always reached, because both blocks above catch everything; otherwise the lock count would
  // stay raised and AcquireInteractive would keep refusing.
  EnableInteractive();
  // Active() stays true until here, also during the logout request. The session number and user
  // name keep their last values afterwards.
  FActive = false;
  // Without ARaiseMode the session ends quietly: a failed logout is in the log.
  if (Failure && ARaiseMode) std::rethrow_exception(Failure);
}

void TNServer::Logout() {
  INServerTaskPtr Task = SessionTask(*this, "logout");
  Task->SetAttribute("SESSION_ID", std::to_string(FSessionID));
  try {
    Task->ExecuteData();
  } catch (const std::exception& E) {
    WriteLog("NServer logout error: " + std::string(E.what()));
    // Logged here but still passed on, because Close decides whether the caller sees it.
    throw;
  }
}

void TNServer::OpenNoBody() {
  // The case is ignored: an open session of "Nobody" is kept, while one of "admin" is closed and
  // replaced.
  if (FActive && LowerCase(FUserName) == AnonymousUser) return;
  // Quiet, so that a failed logout of the former user does not prevent the anonymous login.
  Close(false);
  Open(AnonymousUser, "", 0, Today());
}

void TNServer::InitForDesign() {
  TMemIniFile Ini = DesignConnectionIni();
  // Ini is destroyed on return, so a transport factory has to take what it needs during this call.
  Init(&Ini);
}

void TNServer::OpenForDesign() {
  // Unlike in OpenNoBody, a failed logout is raised here and no new session is opened.
  Close(true);
  // A transport that is already set is kept; the file then supplies only the user name and
  // password.
  if (!Initialized()) InitForDesign();
  TMemIniFile Ini = DesignConnectionIni();
  Open(Ini.ReadString("SERVER", "DesignUserName", ""), Ini.ReadString("SERVER", "DesignPassword", ""), 0, Today());
}

// Sends one fetch task and splits the answer text into counts, flags and three data blocks.
// ADataVersion works both ways: the caller's version goes out with the request and is overwritten
// by the server's.
Variant TNServer::Fetch(const std::string& AProviderName, const Variant& AParamNames, const Variant& AParamValues,
                        const Variant& AFields, const Variant& AIndexFieldNames, const Variant& AIndexFieldValues,
                        int AMaxRows, const Variant& AHeadFields, Variant& AHeader, bool& AFinished,
                        double& ADataVersion, int& ARecordCount, Variant& ADeletedRecords) {
  INServerTaskPtr Task = GetNServerTaskIntf(*this, ProcTypeElement, "DATASETFETCH", "fetch");
  Task->SetAttribute("providerName", AProviderName);
  Task->SetAttribute("paramNames", VarArrayToText(AParamNames));
  Task->SetAttribute("paramValues", VarArrayToText(AParamValues));
  Task->SetAttribute("fields", VarArrayToText(AFields));
  Task->SetAttribute("indexFieldNames", VarArrayToText(AIndexFieldNames));
  Task->SetAttribute("indexFieldValues", VarArrayToText(AIndexFieldValues));
  Task->SetAttribute("headFields", VarArrayToText(AHeadFields));
  Task->SetAttribute("maxRows", std::to_string(AMaxRows));
  // Rounded to four decimals, so 12.34567 is sent as 12.3457.
  Task->SetAttribute("dataVersion", CurrToStr(ADataVersion));
  Task->SetAttribute("zip_result", FServerCompression ? "1" : "0");
  std::string Result;
  Task->Execute(Result);

  // The values are found by searching the text, not by parsing XML: for "rowCount" the search
  // starts at rowCount=" and ends at the next quote.
  auto IntValue = [&Result](const std::string& AName) { return ExtractIntVal(Result, AName + "=\"", "\""); };
  ARecordCount = IntValue("recordCount");
  int FieldCount = IntValue("fieldCount");
  int RowCount = IntValue("rowCount");
  int HeaderCount = IntValue("headerCount");
  int DeletedCount = IntValue("deletedCount");
  // A version that is not a plain number raises here, when ARecordCount is already set but the
  // header and the deleted records are not.
  ADataVersion = StrToCurr(ExtractVal(Result, "dataVersion=\"", "\""));
  AFinished = ExtractVal(Result, "finished=\"", "\"") == "1";
  std::string Header, Deleted, Rows;
  ExtractCDataVal(Result, "HEADER", Header);
  ExtractCDataVal(Result, "DELETED", Deleted);
  ExtractCDataVal(Result, "RESULT", Rows);
  // The blocks carry no sizes of their own here, so the counts read above must be known before the
  // texts are turned into arrays.
  AHeader = TextToVarArray(Header, HeaderCount, 0, true);
  ADeletedRecords = TextToVarArray(Deleted, DeletedCount, 0, true);
  // The rows take two sizes, fields first and then rows, where the header and deleted blocks pass
  // 0 for the second.
  return TextToVarArray(Rows, FieldCount, RowCount, false);
}
