// The peer application server's entry: reads the flags, binds, prints the port,
// serves on a worker thread and stops when SIGTERM or SIGHUP arrives.
#include <malloc.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <thread>

#include "AppServer.h"
#include "CorbaEndpoint.h"
#include "platform/EventLoop.h"
#include "platform/SessionEnd.h"

int main(int argc, char** argv) {
  // Answers of file chunks (hundreds of KiB) are made on one thread and freed on
  // another, one after the other: memory given back to the system after each would
  // be faulted in again for the next. Fixed thresholds keep it in the heap.
  mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
  TEventLoop Loop;
  bool Stopping = false;
  try {
    bool Help = false;
    TAppServerOptions Options = ParseAppServerOptions({argv + 1, argv + argc}, Help);
    if (Help) {
      std::cout << AppServerHelpText();
      return 0;
    }
    const int CorbaPort = Options.CorbaPort;
    TAppServer Server(std::move(Options));
    // The signals are blocked before the worker threads exist, so they inherit it.
    TSessionEndWatch SessionEnd(Loop, [&] { Stopping = true; });
    int Port = Server.Bind();
    std::cout << "listening on " << Port << std::endl;
    std::unique_ptr<TCorbaEndpoint> Corba;
    if (CorbaPort >= 0) {
      Corba = std::make_unique<TCorbaEndpoint>(Server, CorbaPort);
      std::cout << "corba listening on " << Corba->Port() << std::endl;
    }
    std::thread Worker([&] { Server.Serve(); });
    while (!Stopping) Loop.ProcessEvents(-1);
    if (Corba) Corba->Stop();
    Server.Stop();
    Worker.join();
    std::fprintf(stderr, "stopped\n");
    return 0;
  } catch (const EUsage& E) {
    std::cerr << "appserver: " << E.what() << "\n(see --help)\n";
    return 2;
  } catch (const std::exception& E) {
    std::cerr << "appserver: " << E.what() << "\n";
    return 1;
  }
}
