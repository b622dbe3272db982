/*
 * Starts an omniORB ORB on the loopback address, activates the three servants and reads the port
 * back from a reference that it has just made. The constructor does the whole start, and a CORBA
 * failure on the way ends the ORB before it is reported. Stop serves that path, the destructor and
 * callers alike; a nil FOrb marks the stopped state.
 */
#include "CorbaEndpoint.h"

#include <omniORB4/IIOP.h>
#include <omniORB4/omniIOR.h>

#include <memory>
#include <string>

#include "CorbaServants.h"

namespace {

// The port of the IIOP profile of a reference made by this ORB.
int ReferencePort(CORBA::Object_ptr AObject) {
  omniIOR* Ior = AObject->_PR_getobj()->_getIOR();
  int Port = 0;
  const IOP::TaggedProfileList& Profiles = Ior->iopProfiles();
  // The first IIOP profile with a port ends the search; 0 is left when there is none, which
  // Activate takes as a failed start.
  for (CORBA::ULong I = 0; I < Profiles.length() && Port == 0; ++I) {
    if (Profiles[I].tag != IOP::TAG_INTERNET_IOP) continue;
    IIOP::ProfileBody Body;
    IIOP::unmarshalProfile(Profiles[I], Body);
    Port = Body.address.port;
  }
  Ior->release();
  return Port;
}

// Gives the servant to the POA under the key; the POA owns it from then on.
CORBA::Object_ptr ActivateAs(PortableServer::POA_ptr APoa, const char* AKey, PortableServer::ServantBase* AServant) {
  PortableServer::ObjectId_var Id = PortableServer::string_to_ObjectId(AKey);
  APoa->activate_object_with_id(Id, AServant);
  // Activation gave the POA a reference of its own; dropping the one from new lets the servant go
  // when the POA releases it.
  AServant->_remove_ref();
  return APoa->id_to_reference(Id);
}

}  // namespace

TCorbaEndpoint::TCorbaEndpoint(TAppServer& AServer, int APort) {
  // With APort 0 the text ends at the colon, which leaves the choice of port to the ORB.
  std::string EndPoint = "giop:tcp:127.0.0.1:" + (APort > 0 ? std::to_string(APort) : std::string());
  // Options of our own only: the configuration file is nothing. Answers of a
  // quarter gigabyte are allowed, as over HTTP.
  const char* Options[][2] = {{"endPoint", EndPoint.c_str()}, {"giopMaxMsgSize", "268435456"}, {nullptr, nullptr}};
  char Program[] = "appserver";
  char ConfigFlag[] = "-ORBconfigFile";
  char ConfigFile[] = "/dev/null";
  char* Argv[] = {Program, ConfigFlag, ConfigFile, nullptr};
  int Argc = 3;
  try {
    FOrb = CORBA::ORB_init(Argc, Argv, "omniORB4", Options);
    Activate(AServer);
  } catch (const CORBA::Exception& E) {
    // The destructor does not run for an object whose constructor throws, so the ORB is ended
    // here.
    Stop();
    throw Exception(std::string("CORBA endpoint on 127.0.0.1:") + std::to_string(APort) +
                    " cannot start: CORBA::" + E._name());
  }
}

TCorbaEndpoint::~TCorbaEndpoint() { Stop(); }

void TCorbaEndpoint::Activate(TAppServer& AServer) {
  // In omniINSPOA the plain object id is the object key, so a corbaloc address can name these
  // services directly.
  CORBA::Object_var PoaObject = FOrb->resolve_initial_references("omniINSPOA");
  PortableServer::POA_var Poa = PortableServer::POA::_narrow(PoaObject);
  // The temporary releases the returned reference at once; the servant stays active without it.
  CORBA::Object_var(ActivateAs(Poa, "SessionProvider", new TSessionProviderServant(AServer)));
  CORBA::Object_var(ActivateAs(Poa, "DataSetProvider", new TDataSetProviderServant(AServer)));
  CORBA::Object_var Engine = ActivateAs(Poa, "TransactEngine", new TTransactEngineServant(AServer));
  PortableServer::POAManager_var Manager = Poa->the_POAManager();
  // The manager holds incoming calls until it is activated, so no client meets a half-filled POA.
  Manager->activate();
  FPort = ReferencePort(Engine);
  if (FPort <= 0) throw Exception("CORBA endpoint: no IIOP address in its own reference");
}

void TCorbaEndpoint::Stop() {
  if (CORBA::is_nil(FOrb)) return;
  // The argument true waits for running calls, so Stop must not be called from inside a servant's
  // operation.
  FOrb->shutdown(true);
  FOrb->destroy();
  FOrb = CORBA::ORB::_nil();
}
