// The servants of the peer server's CORBA services: each operation is the HTTP
// request of the same method (see CorbaEndpoint.h). Refusals that the IDL cannot
// carry as an answer text (a request that cannot be read, an injected failure
// status, an error answer where a number is due) raise ServIntf::ServerRefusal with
// the text. Called on omniORB's threads, several at once.
#pragma once

#include "AppServer.h"
#include "ServIntf.hh"

class TSessionProviderServant : public POA_ServIntf::SessionProvider {
 public:
  explicit TSessionProviderServant(TAppServer& AServer) : FServer(AServer) {}
  void Ping(CORBA::Long session_id) override;

 private:
  TAppServer& FServer;
};

class TDataSetProviderServant : public POA_ServIntf::DataSetProvider {
 public:
  explicit TDataSetProviderServant(TAppServer& AServer) : FServer(AServer) {}
  CORBA::Any* GetMetadata(CORBA::Long session_id, const CORBA::WChar* provider_name) override;

 private:
  TAppServer& FServer;
};

class TTransactEngineServant : public POA_ServIntf::TransactEngine {
 public:
  explicit TTransactEngineServant(TAppServer& AServer) : FServer(AServer) {}
  ServIntf::Bytes* ProcessJob(CORBA::Long session_id, const ServIntf::Bytes& task) override;
  CORBA::Long StartJob(CORBA::Long session_id, const CORBA::WChar* task) override;
  CORBA::Any* GetJobStatus(CORBA::Long session_id, CORBA::Long job_id) override;
  ServIntf::Bytes* FetchJob(CORBA::Long session_id, CORBA::Long job_id) override;
  CORBA::Boolean CancelJob(CORBA::Long session_id, CORBA::Long job_id) override;

 private:
  TAppServer& FServer;
};
