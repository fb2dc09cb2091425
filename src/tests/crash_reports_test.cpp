/*
 * Drives a CrashReporter whose transport appends each report to a list in memory, and checks what
 * gets out and in what form. A test sets the consent with apply_error_reports, captures errors or
 * log records, and calls flush before it reads the list, since reports are not certain to have
 * arrived earlier. The last tests also cover scrubbing a report directly, the environment names
 * and the conditions for an HTTP transport.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "app/crash_reports.hpp"

namespace {

using namespace tq::app;
using nlohmann::json;

// Holds the reports in order of arrival. The mutex allows the transport to run on another thread
// than the test.
struct Sent {
    std::mutex mutex;
    std::vector<json> reports;
};

// The transport holds its own shared pointer, so the list lives as long as either the reporter or
// the test needs it. It reports success for each body.
CrashReporter make(std::shared_ptr<Sent> sent, Identity id = {"/home/alice", "alice", "alicebox"}) {
    return CrashReporter("tq-manager@1.0.0", "production", id, Transport([sent](const std::string& body) {
                             std::lock_guard lock(sent->mutex);
                             sent->reports.push_back(json::parse(body));
                             return true;
                         }));
}

std::size_t sent_count(Sent& s) {
    std::lock_guard lock(s.mutex);
    return s.reports.size();
}

TEST(CrashReports, NothingLeavesBeforeConsentAndAtMostTwentyWait) {
    auto sent = std::make_shared<Sent>();
    CrashReporter reporter = make(sent);
    for (int i = 0; i < 25; ++i)
        reporter.capture_error("error", "failure " + std::to_string(i));
    // The flush succeeds although reports are waiting, so those held back for consent do not count
    // as unfinished work.
    ASSERT_TRUE(reporter.flush(std::chrono::seconds(2)));
    EXPECT_EQ(sent_count(*sent), 0u);
    EXPECT_EQ(reporter.held(), 20u);
    reporter.apply_error_reports(true);
    ASSERT_TRUE(reporter.flush(std::chrono::seconds(5)));
    ASSERT_EQ(sent_count(*sent), 20u);
    // Of failures 0 to 24 the first twenty survive: a full queue turns new reports away and does
    // not push old ones out.
    EXPECT_EQ(sent->reports.front()["message"], "failure 0");
    EXPECT_EQ(sent->reports.back()["message"], "failure 19");
    reporter.capture_error("error", "after consent");
    ASSERT_TRUE(reporter.flush(std::chrono::seconds(5)));
    EXPECT_EQ(sent_count(*sent), 21u);
}

TEST(CrashReports, RefusalDropsWhatWaitsAndWhatComes) {
    auto sent = std::make_shared<Sent>();
    CrashReporter reporter = make(sent);
    reporter.capture_error("error", "held");
    reporter.apply_error_reports(false);
    reporter.capture_error("error", "refused");
    // Later consent brings neither report back: one was dropped at the refusal, the other when it
    // was captured.
    reporter.apply_error_reports(true);
    ASSERT_TRUE(reporter.flush(std::chrono::seconds(2)));
    EXPECT_EQ(sent_count(*sent), 0u);
}

TEST(CrashReports, ScrubsEveryFieldOfTheReport) {
    auto sent = std::make_shared<Sent>();
    CrashReporter reporter = make(sent);
    reporter.apply_error_reports(true);
    // The breadcrumb has to come before the error, because it travels inside the report captured
    // next.
    reporter.add_breadcrumb("tq_manager_lib::capture", "warning", "opened /home/alice/rec.jsonl on alicebox");
    // The home path stands in the error type and twice in the message, so replacing only its first
    // occurrence would fail below.
    reporter.capture_error("/home/alice/x", "cannot read /home/alice/a and /home/alice/b as alice");
    ASSERT_TRUE(reporter.flush(std::chrono::seconds(5)));
    ASSERT_EQ(sent_count(*sent), 1u);
    const json& r = sent->reports[0];
    EXPECT_FALSE(r.contains("server_name"));
    EXPECT_FALSE(r.contains("user"));
    // The home folder has to be replaced before the bare name; otherwise the name inside the path
    // would change first and the folder would no longer match.
    EXPECT_EQ(r["message"], "cannot read ~/a and ~/b as <user>");
    EXPECT_EQ(r["logentry"]["message"], "cannot read ~/a and ~/b as <user>");
    EXPECT_EQ(r["exception"]["values"][0]["type"], "~/x");
    EXPECT_EQ(r["breadcrumbs"]["values"][0]["message"], "opened ~/rec.jsonl on <host>");
    EXPECT_EQ(r["release"], "tq-manager@1.0.0");
    // Searching the whole report also catches the name in fields not compared above.
    EXPECT_EQ(r.dump().find("alice"), std::string::npos);
}

TEST(CrashReports, WithoutAHomeTheNameIsStillTakenOutButPartsOfWordsStay) {
    json report = {{"message", "/home/alice/x aliceberg alice"}, {"server_name", "h"}};
    // The name is matched as a whole word: between slashes it is replaced, but at the start of a
    // longer word it stays.
    scrub_report(report, {"", "alice", ""});
    EXPECT_EQ(report["message"], "/home/<user>/x aliceberg <user>");
    EXPECT_FALSE(report.contains("server_name"));
}

TEST(CrashReports, LogBridgeAndEnvironment) {
    auto sent = std::make_shared<Sent>();
    CrashReporter reporter = make(sent);
    reporter.apply_error_reports(true);
    using tq::core::log::Level;
    // Of these five records two leave a trace: the updater warning becomes a breadcrumb, and the
    // capture error becomes the report that carries it. Both webview records are passed over in
    // spite of their levels, and so is the debug record.
    reporter.on_log({Level::error, "webview", "", "", "page error"});
    reporter.on_log({Level::warn, "webview", "", "", "page warning"});
    reporter.on_log({Level::warn, "tq_manager_lib::updater", "", "", "update check failed: x"});
    reporter.on_log({Level::debug, "tq_manager_lib::updater", "", "", "noise"});
    reporter.on_log(
        {Level::error, "tq_manager_lib::capture", "", "", "Could not save the capture session: y"});
    ASSERT_TRUE(reporter.flush(std::chrono::seconds(5)));
    ASSERT_EQ(sent_count(*sent), 1u);
    const json& crumbs = sent->reports[0]["breadcrumbs"]["values"];
    ASSERT_EQ(crumbs.size(), 1u);
    EXPECT_EQ(crumbs[0]["message"], "update check failed: x");

    EXPECT_EQ(environment_for("com.qorvelan.tqmanager.beta"), "beta");
    EXPECT_EQ(environment_for("com.qorvelan.tqmanager"), "production");
    // The suffix is compared with its case, so a capital B does not make a beta.
    EXPECT_EQ(environment_for("com.qorvelan.tqmanager.Beta"), "production");
    EXPECT_FALSE(http_transport("", "e4b19c07d2f86a35b0c7e912f48d6a0b", "r"));
    // A key of the wrong form yields no transport at all, so a bad setting shows before the first
    // report is sent.
    EXPECT_FALSE(http_transport("errors.example", "not-a-key", "r"));
    EXPECT_TRUE(http_transport("errors.example", "e4b19c07d2f86a35b0c7e912f48d6a0b", "r"));
}

}  // namespace
