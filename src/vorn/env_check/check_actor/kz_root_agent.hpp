#pragma once
// The base of the command smoke-test agents: each names a shell test script in the
// script directory and passes when `bash -x <script>` ends with status 0.
#include <string>

#include "vorn/env_check/check_actor/root_audit_agent.hpp"

namespace vorn::kz_root_agent {

using root_audit_agent::AgentAttributes;
using root_audit_agent::Node;
using root_audit_agent::ReturnMessage;
using root_audit_agent::RootAuditAgent;

// Root of the test scripts' own log directories, one per script.
inline constexpr const char* Q7_LOG_DIR = "/var/log/q7Norvane";

class KzRootAgent : public RootAuditAgent {
  public:
    // KzRootAgent itself: it names no script and is never registered.
    KzRootAgent();
    // An agent class derived from KzRootAgent: it names and describes itself and names
    // its script; everything else it inherits.
    KzRootAgent(std::string name, std::string description, std::string sh_file);
    // A derived class that also sets its script directory.
    KzRootAgent(AgentAttributes attributes, std::string sh_dir, std::string sh_file);

    const std::string& sh_dir() const { return sh_dir_; }
    const std::string& sh_file() const { return sh_file_; }

    // Runs this class's script; a missing script fails without starting anything.
    ReturnMessage run(const Node& node) const override;

    // <env_check>/smoke_test/local_sh, found from where this module was loaded:
    // the module's folder is dropped with the module file, as check_actor/ would be.
    static const std::string& script_dir();

  private:
    std::string sh_dir_;
    std::string sh_file_;
};

}  // namespace vorn::kz_root_agent
