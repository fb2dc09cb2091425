#pragma once
// The web view opens a remote inspector on a local port when its process environment names one, and every
// account of the computer reaches that port: script run through it acts as the page. Only the automation
// that drives the window in tests (WebKitWebDriver names its port that way) keeps it.

namespace tq::shell {

/// Clears the web inspector's server variables from this process's environment unless `automation`.
/// Called before the web view starts, while no other thread reads the environment.
void close_web_inspector(bool automation);

}  // namespace tq::shell
