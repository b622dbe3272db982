/*
 * Runs the session life of TNServer against a scripted connection: login by password, by
 * certificate or as the anonymous user, then logout, change of transport and a data fetch. Tests
 * queue answers in the order in which the server will send its jobs, call the server, and then
 * examine the sent documents and the event trace. A password login takes two answers, the session
 * check and the login itself; a certificate login takes one more in front for the certificate
 * check. Closing an open session takes one for the logout. A missing or extra answer shifts those
 * that follow.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ServerTestSupport.h"
#include "common/Digest.h"
#include "common/NSysUtils.h"
#include "common/NXMLUtils.h"
#include "common/RunLog.h"
#include "jobs/NServerHandlers.h"
#include "server/NServerMain.h"

namespace {

using Strings = std::vector<std::string>;

// Answer to the check_sessions_count job. With "0" the login goes on without asking the user
// anything.
const char* NoOpenSession = "<R session_already_exists=\"0\"/>";

class NServerSessionTest : public TServerTest {
 protected:
  void SetUp() override {
    TServerTest::SetUp();
    RegisterResultHandlers();
  }
  // Queues the two answers before Open, because Open sends both jobs within the one call.
  void Login(const std::string& AUser, int64_t ASessionID = 42) {
    Connection->AnswerJob(NoOpenSession);
    Connection->AnswerJob("<R SESSION_ID=\"" + std::to_string(ASessionID) + "\"/>");
    Server.Open(AUser, "secret", 1, 0);
  }
  // The index counts all jobs sent over this connection, including those of earlier sessions in
  // the same test. A wrong index throws from at().
  TXMLRoot Sent(size_t AIndex) { return LoadXMLRoot(Connection->SentJobs().at(AIndex)); }
  // Keeps document order, so comparing with a list checks the order of the attributes as well as
  // their presence.
  static Strings AttributeNames(const TXMLRoot& ARoot) {
    Strings Names;
    for (pugi::xml_attribute A : ARoot.Node.attributes()) Names.push_back(A.name());
    return Names;
  }
};

TEST_F(NServerSessionTest, AnonymousLoginDocument) {
  Connection->AnswerJob(NoOpenSession);
  // This number is 2^53 + 1, which a double cannot hold. It comes through unchanged only if the id
  // stays a 64-bit integer all the way.
  Connection->AnswerJob("<R SESSION_ID=\"9007199254740993\"/>");
  Server.OpenNoBody();

  std::string Today = DateTimeToText(std::floor(Now()));
  // A date without a time part is written as ten characters, such as 2024-01-02, and CURDATE below
  // relies on that form.
  ASSERT_EQ(Today.size(), 10u);
  // For this document the trust code is the MD5 of the element name joined to the action, with
  // nothing between them.
  std::string TrustCode = MD5Hex("SESSIONPROVIDERlogin", false);
  // Job 0 is the session check, so the login is job 1. An anonymous login still carries a password
  // digest, that of the empty string.
  EXPECT_EQ(Connection->SentJobs().at(1),
            "<SESSIONPROVIDER action=\"login\" LOGIN=\"nobody\" PASSWORD=\"ver3:D41D8CD98F00B204E9800998ECF8427E\" "
            "BUDGET_ID=\"0\" CURDATE=\"" +
                Today + "\" TRUST_CODE=\"" + TrustCode + "\" zip_result=\"1\"/>");
  EXPECT_EQ(AttributeNames(Sent(0)), (Strings{"action", "LOGIN", "CERTFINGERPRINT", "TRUST_CODE", "zip_result"}));
  EXPECT_STREQ(Sent(0).Node.attribute("action").value(), "check_sessions_count");
  EXPECT_EQ(Trace->Matching("connect"), Strings{"connect nobody 0"});
  EXPECT_EQ(Trace->Matching("session"), Strings{"session 9007199254740993"});
  EXPECT_TRUE(Server.Active());
  EXPECT_EQ(Server.UserName(), "nobody");
  EXPECT_EQ(Server.SessionID(), 9007199254740993);
  EXPECT_EQ(Server.WorkDate(), std::floor(Now()));
}

TEST_F(NServerSessionTest, PasswordLoginDocumentWithNewPasswordAndWorkingDate) {
  Connection->AnswerJob(NoOpenSession);
  Connection->AnswerJob("<R SESSION_ID=\"5\"/>");
  // The milliseconds are there on purpose: a work date with a time must reach CURDATE in full, and
  // the server must keep the same value.
  TDateTime WorkDate = EncodeDate(2024, 3, 5) + EncodeTime(10, 20, 30, 400);
  Server.Open("ivan", "abc", "new", 77, WorkDate);
  TXMLRoot Login = Sent(1);
  // A new password adds NEW_PASSWORD right after PASSWORD; the anonymous login above has no such
  // attribute.
  EXPECT_EQ(AttributeNames(Login), (Strings{"action", "LOGIN", "PASSWORD", "NEW_PASSWORD", "BUDGET_ID", "CURDATE",
                                            "TRUST_CODE", "zip_result"}));
  EXPECT_STREQ(Login.Node.attribute("PASSWORD").value(), "ver3:900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(Login.Node.attribute("NEW_PASSWORD").value(), PasswordDigest("new"));
  EXPECT_STREQ(Login.Node.attribute("BUDGET_ID").value(), "77");
  EXPECT_STREQ(Login.Node.attribute("CURDATE").value(), "2024-03-05T10:20:30.400");
  EXPECT_EQ(Server.Budget_ID(), 77);
  EXPECT_EQ(Server.WorkDate(), WorkDate);
}

TEST_F(NServerSessionTest, OpenWhileActiveFailsAndKeepsTheSession) {
  Login("ivan");
  // An unchanged count after the refusal proves that the check comes before any traffic, so the
  // running session is not disturbed.
  size_t Events = Trace->Count();
  try {
    Server.Open("petr", "", 0, 0);
    FAIL() << "no exception";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), "Server connection already active");
  }
  EXPECT_EQ(Trace->Count(), Events);
  EXPECT_TRUE(Server.Active());
  EXPECT_EQ(Server.UserName(), "ivan");
}

TEST_F(NServerSessionTest, AnonymousSessionIsOpenedOnlyWhenNeeded) {
  // The name is compared without regard to case: "NOBODY" already counts as the anonymous user, so
  // OpenNoBody sends nothing.
  Login("NOBODY");
  size_t Events = Trace->Count();
  Server.OpenNoBody();
  EXPECT_EQ(Trace->Count(), Events);

  Connection->AnswerJob("<R/>");
  Server.Close(true);
  Login("ivan", 7);
  size_t Before = Connection->SentJobs().size();
  Connection->AnswerJob("<R/>");  // the logout
  Connection->AnswerJob(NoOpenSession);
  Connection->AnswerJob("<R SESSION_ID=\"8\"/>");
  Server.OpenNoBody();
  Strings Sent = Connection->SentJobs();
  // Another user's session costs three jobs: logout of session 7, session check, anonymous login.
  // That is why the login is looked for at Before + 2.
  ASSERT_EQ(Sent.size(), Before + 3);
  EXPECT_NE(Sent[Before].find("action=\"logout\" SESSION_ID=\"7\""), std::string::npos) << Sent[Before];
  EXPECT_NE(Sent[Before + 2].find("LOGIN=\"nobody\""), std::string::npos);
  EXPECT_EQ(Server.UserName(), "nobody");
  EXPECT_EQ(Server.SessionID(), 8);
}

TEST_F(NServerSessionTest, LoginResultWithoutSessionIdFails) {
  Connection->AnswerJob(NoOpenSession);
  Connection->AnswerJob("<R/>");
  // The transport is already connected when the missing SESSION_ID is noticed, so Open has to
  // disconnect before it passes the error on. No session event may appear, since no id was ever
  // obtained.
  EXPECT_THROW(Server.Open("ivan", "", 0, 0), EConvertError);
  EXPECT_FALSE(Server.Active());
  EXPECT_EQ(Trace->Matching("disconnect"), Strings{"disconnect"});
  EXPECT_TRUE(Trace->Matching("session").empty());
  // A failing disconnect does not hide the failure of the login.
  Connection->FailDisconnect = true;
  // One answer is enough, as the error already ends the first job. The caller must see this
  // ENError and not the disconnect failure that follows it, and the transport stays initialized
  // for another attempt.
  Connection->AnswerJob("NERIM-0003 неверный пароль");
  EXPECT_THROW(Server.Open("ivan", "", 0, 0), ENError);
  EXPECT_TRUE(Server.Initialized());
}

TEST_F(NServerSessionTest, UserWithAnOpenSession) {
  struct Case {
    bool Certificate;
    const char* CanOverwrite;
    int Answer;           // to the question, 0 when none is asked
    const char* Outcome;  // "login", "abort" or the ENError message
  };
  // can_overwrite_session decides the path. With "1" the user is asked: Yes logs in, No raises
  // EAbort. With "0" nothing is asked and an ENError is raised. The texts name the login or the
  // certificate's serial number, depending on how the user came in.
  const Case Cases[] = {
      {false, "1", IDYES, "login"},
      {false, "1", IDNO, "abort"},
      {false, "0", 0, "Для пользователя с логином 'ivan' уже существует открытая сессия. Вход в систему невозможен."},
      {true, "0", 0,
       "Для пользователя с сертификатом 'SN-1' уже существует открытая сессия. Вход в систему невозможен."},
      {true, "1", IDYES, "login"},
  };
  for (const Case& C : Cases) {
    Interaction->Shown.clear();
    if (C.Answer) Interaction->Answers.push_back(C.Answer);
    if (C.Certificate) Connection->AnswerJob("<OK/>");  // verify_cert
    Connection->AnswerJob(std::string("<R session_already_exists=\"1\" can_overwrite_session=\"") + C.CanOverwrite +
                          "\"/>");
    // Queued only where a login job is expected. In the other cases Open must stop after the
    // session check, and a spare answer would be taken by the next round.
    if (std::string(C.Outcome) == "login") Connection->AnswerJob("<R SESSION_ID=\"3\" USER_NAME=\"Иван\"/>");
    auto Open = [&] {
      if (C.Certificate)
        Server.OpenCert("", "k", "s", "SN-1", "ISN", "FP", "blob", 0, 0);
      else
        Server.Open("ivan", "", 0, 0);
    };
    std::string Outcome = "login";
    try {
      Open();
    } catch (const EAbort&) {
      Outcome = "abort";
    } catch (const ENError& E) {
      Outcome = E.Msg();
      EXPECT_EQ(E.Code(), 0);
    }
    EXPECT_EQ(Outcome, C.Outcome);
    EXPECT_EQ(Server.Active(), Outcome == "login");
    // Must be an ASSERT: it leaves the test when no question was shown, before Shown[0] is read.
    ASSERT_EQ(Interaction->Shown.size(), C.Answer ? 1u : 0u);
    if (C.Answer) {
      EXPECT_EQ(Interaction->Shown[0].Text,
                std::string("Для пользователя с ") + (C.Certificate ? "сертификатом 'SN-1'" : "логином 'ivan'") +
                    " уже существует открытая сессия, которая будет закрыта в случае создания новой. Продолжить с "
                    "закрытием старой сессии?");
    }
    // The next round needs a closed session, because Open on an active server fails.
    if (Server.Active()) {
      Connection->AnswerJob("<R/>");
      Server.Close(true);
    }
  }
}

TEST_F(NServerSessionTest, CertificateLoginDocuments) {
  // Answers in job order: certificate check, session check, login.
  Connection->AnswerJob("<OK/>");
  Connection->AnswerJob(NoOpenSession);
  Connection->AnswerJob("<R SESSION_ID=\"11\" USER_NAME=\"Иванов И.И.\"/>");
  Server.OpenCert("ivan", "phrase", "signed", "SN-1", "ISN-2", "FP-3", "BLOB", 4, EncodeDate(2024, 1, 2));
  EXPECT_EQ(Trace->Matching("connect"), Strings{"connect ivan 1"});
  TXMLRoot Verify = Sent(0);
  EXPECT_STREQ(Verify.Node.name(), "PUBLIC");
  EXPECT_EQ(AttributeNames(Verify), (Strings{"action", "signFormat", "cert", "TRUST_CODE", "zip_result"}));
  EXPECT_STREQ(Verify.Node.attribute("cert").value(), "BLOB");
  // The session check identifies the user by fingerprint, so LOGIN is empty even though "ivan" was
  // passed to OpenCert.
  EXPECT_STREQ(Sent(1).Node.attribute("LOGIN").value(), "");
  EXPECT_STREQ(Sent(1).Node.attribute("CERTFINGERPRINT").value(), "FP-3");
  TXMLRoot Login = Sent(2);
  EXPECT_STREQ(Login.Node.attribute("action").value(), "crtlogin");
  EXPECT_EQ(AttributeNames(Login), (Strings{"action", "LOGIN", "KEYPHRASE", "SIGNEDPHRASE", "CERTSN", "CERTISSUERSN",
                                            "CERTIFICATE", "BUDGET_ID", "CURDATE", "TRUST_CODE", "zip_result"}));
  // With a time of midnight only the date is written; compare the password login with its time of
  // 10:20:30.400.
  EXPECT_STREQ(Login.Node.attribute("CURDATE").value(), "2024-01-02");
  EXPECT_TRUE(Server.Active());
  // The name from the answer's USER_NAME replaces the login that was passed in.
  EXPECT_EQ(Server.UserName(), "Иванов И.И.");
  EXPECT_EQ(Server.SessionID(), 11);
  EXPECT_EQ(Server.Budget_ID(), 4);

  // A rejected certificate ends the login after a disconnect.
  Connection->AnswerJob("<R/>");
  Server.Close(true);
  // Only one answer is queued, because a refused certificate check must end the login before the
  // session check is sent.
  Connection->AnswerJob("error:<ERROR code=\"60\"><MESSAGE><![CDATA[Сертификат отозван]]></MESSAGE></ERROR>");
  EXPECT_THROW(Server.OpenCert("ivan", "", "", "", "", "", "BLOB", 0, 0), ENError);
  EXPECT_FALSE(Server.Active());
  EXPECT_EQ(Trace->Events().back(), "disconnect");
}

TEST_F(NServerSessionTest, CloseLogsOutUnderTheInteractiveLock) {
  Login("ivan", 12);
  bool LockHeld = false;
  // The hook runs while the logout request is being made. If AcquireInteractive fails at that
  // moment, Close itself is holding the lock.
  Connection->OnRequest = [&](const std::string& AEvent) {
    if (AEvent.find("logout") != std::string::npos) LockHeld = !Server.AcquireInteractive();
  };
  Connection->AnswerJob("<R/>");
  size_t First = Trace->Count();
  Server.Close(true);
  Strings Events = Trace->Events();
  // Drops the events of the login, so that the indexes below start at the first event of Close.
  Events.erase(Events.begin(), Events.begin() + First);
  ASSERT_EQ(Events.size(), 3u);
  EXPECT_EQ(Events[0], "beforeclose");
  EXPECT_NE(Events[1].find("<SESSIONPROVIDER action=\"logout\" SESSION_ID=\"12\""), std::string::npos) << Events[1];
  EXPECT_EQ(Events[2], "disconnect");
  EXPECT_TRUE(LockHeld);
  EXPECT_FALSE(Server.Active());
  // Close leaves the last session id in place, so a nonzero id does not mean that a session is
  // open. Active is the value to ask.
  EXPECT_EQ(Server.SessionID(), 12);
  // Succeeds only if Close has given the lock back. The lock taken here is released again on the
  // next line.
  EXPECT_TRUE(Server.AcquireInteractive());
  Server.EnableInteractive();
  Server.Close(true);  // nothing open: nothing happens
  EXPECT_EQ(Trace->Events().size(), First + 3);
}

TEST_F(NServerSessionTest, FailedLogoutIsLoggedAndRaisedOnlyInRaiseMode) {
  const std::string Refusal = "error:<ERROR code=\"9\"><MESSAGE><![CDATA[Отказ]]></MESSAGE></ERROR>";
  // Both rounds must end inactive and disconnected, whether or not the error is raised. Otherwise
  // the Login of the second round would be refused.
  for (bool RaiseMode : {false, true}) {
    Login("ivan");
    Connection->AnswerJob(Refusal);
    if (RaiseMode) {
      EXPECT_THROW(Server.Close(true), ENError);
    } else {
      EXPECT_NO_THROW(Server.Close(false));
    }
    EXPECT_FALSE(Server.Active());
    EXPECT_EQ(Trace->Events().back(), "disconnect");
  }
  std::string Log = ReadFile(LogFolder + LogFileName());
  EXPECT_NE(Log.find("NServer logout error: <ERROR code=\"9\">"), std::string::npos) << Log;
}

TEST_F(NServerSessionTest, InitWithAnotherTransportClosesTheOpenSession) {
  Login("ivan");
  Connection->AnswerJob("<R/>");
  // Shares the trace with the old connection, so the events of both fall into one sequence and the
  // last one can be checked.
  auto Other = std::make_shared<TScriptedConnection>(Trace);
  // The logout goes through the old transport, so its answer had to be queued there. Only Server
  // switches to Other; the fixture's Connection still refers to the old one.
  Server.Init(Other);
  EXPECT_FALSE(Server.Active());
  EXPECT_EQ(Server.Connection(), Other);
  EXPECT_EQ(Trace->Events().back(), "disconnect");
  EXPECT_NE(Connection->SentJobs().back().find("action=\"logout\""), std::string::npos);
}

TEST_F(NServerSessionTest, DataFetch) {
  Connection->AnswerJob(
      "<DATA recordCount=\"25\" fieldCount=\"2\" rowCount=\"2\" headerCount=\"1\" deletedCount=\"2\" "
      "dataVersion=\"12.5\" finished=\"1\"><HEADER><![CDATA[Итого;]]></HEADER><DELETED><![CDATA[7;8;]]></DELETED>"
      "<RESULT><![CDATA[a;b\nc;d\n]]></RESULT></DATA>");
  Variant Header, Deleted;
  bool Finished = false;
  // Goes in and comes out: 3 is sent as dataVersion, and the answer's 12.5 replaces it.
  double Version = 3;
  int Records = 0;
  Variant Rows = Server.Fetch("Banks", TVariantArray{Variant("ID")}, TVariantArray{Variant(5)}, Variant(), Variant(),
                              Variant(), 100, Variant(), Header, Finished, Version, Records, Deleted);
  TXMLRoot Request = Sent(0);
  EXPECT_STREQ(Request.Node.name(), "DATASETFETCH");
  EXPECT_EQ(AttributeNames(Request),
            (Strings{"action", "providerName", "paramNames", "paramValues", "fields", "indexFieldNames",
                     "indexFieldValues", "headFields", "maxRows", "dataVersion", "zip_result", "TRUST_CODE"}));
  EXPECT_STREQ(Request.Node.attribute("paramNames").value(), "ID");
  // An empty Variant is sent as the word "emptyArray", not as an empty attribute.
  EXPECT_STREQ(Request.Node.attribute("fields").value(), "emptyArray");
  EXPECT_STREQ(Request.Node.attribute("maxRows").value(), "100");
  EXPECT_STREQ(Request.Node.attribute("dataVersion").value(), "3");
  EXPECT_EQ(Records, 25);
  EXPECT_EQ(Version, 12.5);
  EXPECT_TRUE(Finished);
  // The semicolon ends a value and does not separate two, so "Итого;" gives one element with no
  // empty one after it. Deleted keys stay text: "7;8;" becomes the strings "7" and "8".
  EXPECT_EQ(Header, Variant(TVariantArray{Variant("Итого")}));
  EXPECT_EQ(Deleted, Variant(TVariantArray{Variant("7"), Variant("8")}));
  ASSERT_TRUE(Rows.IsArray());
  ASSERT_EQ(Rows.AsArray().size(), 2u);
  // The result is turned from rows into columns. The text "a;b" and "c;d" holds two rows, and the
  // first element returned is the first column, a and c.
  EXPECT_EQ(Rows.AsArray()[0], Variant(TVariantArray{Variant("a"), Variant("c")}));
  EXPECT_EQ(Rows.AsArray()[1], Variant(TVariantArray{Variant("b"), Variant("d")}));
}

}  // namespace
