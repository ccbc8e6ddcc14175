#pragma once
// The options of an upgrade stage that the library's operations read; the stage's
// launcher fills them from its command line.
namespace vorn::actor {

struct StageOptions {
    bool yes = false;       // confirm every question without asking
    bool noreboot = false;  // never reboot
    bool local = false;     // the upgrade runs from a local repository
};

}  // namespace vorn::actor
