#include "TestDaemon.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "TestHttpServer.h"
#include "TestSupport.h"

extern char** environ;

bool TTestDaemon::Start(const std::vector<std::string>& AArgs, int APort) {
  std::vector<char*> Argv;
  for (const std::string& Arg : AArgs) Argv.push_back(const_cast<char*>(Arg.c_str()));
  Argv.push_back(nullptr);
  pid_t Pid = -1;
  if (posix_spawn(&Pid, Argv[0], nullptr, nullptr, Argv.data(), environ) != 0) return false;
  FPid = Pid;
  for (int Try = 0; Try < 200; ++Try) {
    if (PortAccepts(APort)) return true;
    int Status = 0;
    if (waitpid(FPid, &Status, WNOHANG) == FPid) {
      FPid = -1;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

void TTestDaemon::Stop() {
  if (FPid <= 0) return;
  kill(FPid, SIGTERM);
  int Status = 0;
  waitpid(FPid, &Status, 0);
  FPid = -1;
}

std::string FindProgram(const std::string& AName) {
  for (const char* Dir : {"/usr/sbin/", "/usr/bin/", "/usr/local/sbin/", "/usr/local/bin/", "/sbin/", "/bin/"}) {
    std::string Path = Dir + AName;
    if (access(Path.c_str(), X_OK) == 0) return Path;
  }
  return "";
}

bool TTestNginx::Start(const std::string& ADir, int APort, const std::string& AServerBlocks) {
  FDir = ADir;
  std::string Conf = ADir + "/nginx.conf";
  // One process in the foreground, every file in the test's folder.
  WriteFile(Conf,
            "daemon off;\nmaster_process off;\nworker_processes 1;\n"
            "pid " + ADir + "/nginx.pid;\nerror_log " + ADir + "/nginx-error.log info;\n"
            "events { worker_connections 64; }\n"
            "http {\n  access_log " + ADir + "/nginx-access.log;\n"
            "  client_body_temp_path " + ADir + "/body;\n  proxy_temp_path " + ADir + "/proxy;\n"
            "  fastcgi_temp_path " + ADir + "/fastcgi;\n  uwsgi_temp_path " + ADir + "/uwsgi;\n"
            "  scgi_temp_path " + ADir + "/scgi;\n" + AServerBlocks + "}\n");
  return FDaemon.Start({FindProgram("nginx"), "-p", ADir, "-c", Conf}, APort);
}

namespace {

std::string ReadLog(const std::string& APath) {
  try {
    return ReadFile(APath);
  } catch (const std::exception&) {
    return "(no log " + APath + ")";
  }
}

}  // namespace

std::string TTestNginx::Log() const { return ReadLog(FDir + "/nginx-error.log"); }

bool TTestTinyproxy::Start(const std::string& ADir, const std::string& AUser, const std::string& APassword) {
  FDir = ADir;
  FPort = FreeLoopbackPort();
  std::string Conf = ADir + "/tinyproxy.conf";
  std::string Text = "Port " + std::to_string(FPort) + "\nListen 127.0.0.1\nTimeout 60\nMaxClients 20\n"
                     "LogFile \"" + ADir + "/tinyproxy.log\"\nLogLevel Info\n"
                     "PidFile \"" + ADir + "/tinyproxy.pid\"\nAllow 127.0.0.1\n";
  if (!AUser.empty()) Text += "BasicAuth " + AUser + " " + APassword + "\n";
  WriteFile(Conf, Text);
  return FDaemon.Start({FindProgram("tinyproxy"), "-d", "-c", Conf}, FPort);
}

std::string TTestTinyproxy::Log() const { return ReadLog(FDir + "/tinyproxy.log"); }
