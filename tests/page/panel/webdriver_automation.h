#pragma once
// Only the test build nirvel-saklavar-automation compiles this: it lets
// WebKitWebDriver drive the main window's own web view.

namespace saklavar {

// Call before the application is built. Every web view is then created
// controlled by automation, its context allows automation, the driver's request
// for a view is answered with the first view made (the main window's), and
// content-policy violations are recorded in window.__policyViolations from
// document start.
void allow_webdriver_automation();

} // namespace saklavar
