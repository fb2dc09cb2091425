/*
 * Turns the JSON argument text of a page call into typed values, carries out the capture commands
 * on a CaptureState, and renders their results as JSON text. A reader builds an Arguments object,
 * asks it for keys in a fixed order and hands it to `finish`, which answers with either the value
 * or the first failure as a sentence. Readers check JSON types only; whether a text names a known
 * reset scope or PvP target is decided later, by the command functions. The readers and renderers
 * keep no state between calls: what lasts lives in the CaptureState.
 */
#include "tq/session/capture_commands.hpp"

#include <nlohmann/json.hpp>

#include "tq/core/json_writer.hpp"
#include "tq/session/capture_error_code.hpp"

namespace tq::session {
namespace {

using Json = nlohmann::json;

// Reads the named arguments of one call, key by key, with the failure text the page sees.
class Arguments {
  public:
    // Parsing runs with exceptions off, so malformed text gives a discarded value instead of a
    // throw. Malformed text and valid JSON of another type, such as `[]` or `3`, end in the same
    // failure, which then blocks the later lookups.
    Arguments(std::string_view command, std::string_view text) : command_(command) {
        object_ = Json::parse(text, nullptr, false);
        if (object_.is_discarded() || !object_.is_object())
            failure_ = "invalid args for command `" + command_ + "`: expected an object";
    }
    const std::optional<std::string>& failure() const noexcept { return failure_; }

    // A missing key and a value of the wrong type are refused with the same text. On refusal `out`
    // keeps what it held, so callers must look at the failure before using it.
    bool flag(std::string_view key, bool& out) {
        const Json* v = find(key);
        if (v && v->is_boolean()) {
            out = v->get<bool>();
            return true;
        }
        return refuse(key, "expected a boolean");
    }
    bool text(std::string_view key, std::string& out) {
        const Json* v = find(key);
        if (v && v->is_string()) {
            out = v->get<std::string>();
            return true;
        }
        return refuse(key, "expected a string");
    }
    bool optional_text(std::string_view key, std::optional<std::string>& out) {
        // Has to come before the lookup: after a failure `find` answers nullptr, which would pass
        // here for an absent key and be accepted.
        if (failure_) return false;
        const Json* v = find(key);
        // An absent key and an explicit null mean the same: no value. Resetting also clears
        // whatever the caller had put in `out`.
        if (!v || v->is_null()) {
            out.reset();
            return true;
        }
        if (v->is_string()) {
            out = v->get<std::string>();
            return true;
        }
        return refuse(key, "expected a string or null");
    }
    bool count(std::string_view key, std::uint64_t& out) {
        const Json* v = find(key);
        // Integers written without fraction or exponent only; larger than u64 parses as a float.
        if (v && v->is_number_unsigned()) {
            out = v->get<std::uint64_t>();
            return true;
        }
        return refuse(key, "expected a non-negative integer");
    }

  private:
    // The pointer leads into `object_`, so it is good only while this object lives and stays
    // unchanged. After a failure it answers nullptr without a lookup, because `object_` may not be
    // an object at all.
    const Json* find(std::string_view key) const {
        if (failure_) return nullptr;
        auto it = object_.find(key);
        return it == object_.end() ? nullptr : &*it;
    }
    bool refuse(std::string_view key, std::string_view what) {
        // The first failure wins: a later refusal leaves the stored text alone, so the page is
        // told about the root cause and not about a follow-up.
        if (!failure_)
            failure_ = "invalid args `" + std::string(key) + "` for command `" + command_ +
                       "`: " + std::string(what);
        return false;
    }

    std::string command_;
    Json object_;
    std::optional<std::string> failure_;
};

// The failure outranks the value, which may be only partly filled because the readers stop at the
// first refused key.
template <typename T>
core::Result<T, core::CommandError> finish(Arguments& args, T value) {
    if (args.failure()) return core::err(core::CommandError::sentence(*args.failure()));
    return value;
}

// Writes the key even without a value, so the page finds the member present and null rather than
// missing. T must be something JsonWriter::string accepts.
template <typename T>
void optional_value(core::JsonWriter& json, std::string_view key, const std::optional<T>& value) {
    json.key(key);
    if (value) {
        json.string(*value);
    } else {
        json.null();
    }
}

}  // namespace

core::Result<StartCaptureArgs, core::CommandError> read_start_capture_args(std::string_view text) {
    Arguments args("start_capture", text);
    StartCaptureArgs out;
    // The && chain fixes the order of the checks and stops at the first refusal. With
    // {"device":null,"record":1}, the device is accepted as absent, `record` is refused, and the
    // answer is "invalid args `record` for command `start_capture`: expected a boolean"; the
    // missing `locale` is not mentioned. Only `device` may be left out.
    args.optional_text("device", out.device) && args.flag("record", out.record) &&
        args.text("locale", out.locale) && args.flag("privateMode", out.private_mode) &&
        args.flag("keepMeterAcrossZones", out.keep_meter_across_zones);
    return finish(args, std::move(out));
}

core::Result<bool, core::CommandError> read_paused_args(std::string_view text) {
    Arguments args("set_capture_paused", text);
    bool paused = false;
    args.flag("paused", paused);
    return finish(args, paused);
}

core::Result<std::string, core::CommandError> read_scope_args(std::string_view text) {
    Arguments args("reset_capture_scope", text);
    std::string scope;
    // Accepts any string, even an empty one; reset_capture_scope_command decides whether it names
    // a scope.
    args.text("scope", scope);
    return finish(args, std::move(scope));
}

core::Result<bool, core::CommandError> read_enabled_args(std::string_view text) {
    Arguments args("set_keep_meter_across_zones", text);
    bool enabled = false;
    args.flag("enabled", enabled);
    return finish(args, enabled);
}

core::Result<PvpSettingsArgs, core::CommandError> read_pvp_settings_args(std::string_view text) {
    Arguments args("set_pvp_settings", text);
    PvpSettingsArgs out;
    args.text("target", out.target) && args.flag("manualEnd", out.manual_end);
    return finish(args, std::move(out));
}

core::Result<FightSequenceArgs, core::CommandError> read_fight_sequence_args(std::string_view text) {
    Arguments args("pvp_fight_sequence", text);
    FightSequenceArgs out;
    // Both counts are required, so a first request has to send `after` explicitly, for example as
    // 0.
    args.count("fightId", out.fight_id) && args.count("after", out.after);
    return finish(args, out);
}

core::Result<std::string, core::CommandError> read_kind_args(std::string_view text) {
    Arguments args("list_pending", text);
    std::string kind;
    args.text("kind", kind);
    return finish(args, std::move(kind));
}

core::Result<PendingArgs, core::CommandError> read_write_pending_args(std::string_view text) {
    Arguments args("write_pending", text);
    PendingArgs out;
    args.text("kind", out.kind) && args.text("name", out.name) && args.text("text", out.text);
    return finish(args, std::move(out));
}

core::Result<PendingArgs, core::CommandError> read_delete_pending_args(std::string_view text) {
    Arguments args("delete_pending", text);
    PendingArgs out;
    args.text("kind", out.kind) && args.text("name", out.name);
    return finish(args, std::move(out));
}

// Three outcomes: a text, no account (the key absent or null), or a failure for another type such
// as a number.
core::Result<std::optional<std::string>, core::CommandError> read_clear_pending_args(std::string_view text) {
    Arguments args("clear_pending", text);
    std::optional<std::string> account;
    args.optional_text("account", account);
    return finish(args, std::move(account));
}

core::Result<std::vector<capture::CaptureDevice>, core::CommandError> list_capture_devices() {
    auto devices = capture::list_devices();
    // The capture library's own error is translated to a command error here, so the page gets one
    // error form for all commands.
    if (!devices) return core::err(command_error(std::move(devices).error()));
    return std::move(devices).value();
}

core::Result<StartResult, core::CommandError> start_capture(CaptureState& state, const StartCaptureArgs& args,
                                                            std::shared_ptr<PageChannel> on_event) {
    // Must precede `start`, which reads the stored setting as its first step and copies it into
    // the run's settings. The setting stays stored even when the start is then refused, for
    // instance because a capture is already running.
    state.set_keep_meter(args.keep_meter_across_zones);
    return state.start(StartRequest{args.device, args.record, args.locale, args.private_mode},
                       std::move(on_event));
}

core::Result<StopResult, core::CommandError> stop_capture(CaptureState& state) {
    return state.stop();
}

core::Result<SubscribeResult, core::CommandError> subscribe_capture(CaptureState& state,
                                                                    std::shared_ptr<PageChannel> on_event) {
    return state.subscribe(std::move(on_event));
}

core::Result<bool, core::CommandError> reset_capture_scope_command(CaptureState& state,
                                                                   std::string_view scope) {
    // The scope is parsed before the state is touched, so an unknown name changes nothing and
    // comes back as a sentence.
    auto parsed = parse_reset_scope(scope);
    if (!parsed) return core::err(core::CommandError::sentence(parsed.error()));
    return reset_capture_scope(state, parsed.value());
}

core::Result<void, core::CommandError> set_pvp_settings_command(CaptureState& state,
                                                                const PvpSettingsArgs& args) {
    // An unknown target returns here, before either setting is applied, so the target and the
    // manual end change together or not at all.
    auto parsed = parse_pvp_target(args.target);
    if (!parsed) return core::err(core::CommandError::sentence(parsed.error()));
    return set_pvp_settings(state, parsed.value(), args.manual_end);
}

// Answers with the unsupported-platform error whatever the state; there is no success path.
core::Result<void, core::CommandError> install_capture_access() {
    return core::err(core::CommandError::of(core::ErrorCode::UnsupportedPlatform));
}

std::string devices_json(const std::vector<capture::CaptureDevice>& devices) {
    std::string out;
    core::JsonWriter json(out);
    json.begin_array();
    for (const auto& device : devices)
        json.raw(capture::device_json(device));
    json.end_array();
    return out;
}

std::string start_result_json(const StartResult& result) {
    std::string out;
    core::JsonWriter json(out);
    json.begin_object().field("device", result.device);
    optional_value(json, "recording", result.recording);
    json.end_object();
    return out;
}

std::string stop_result_json(const StopResult& result) {
    std::string out;
    core::JsonWriter json(out);
    json.begin_object().key("summary");
    // Three shapes are possible: both members null when nothing was running, a summary with a null
    // path when the run has no start time and so no file, and both filled after a saved run. The
    // compact form is embedded raw because it is already JSON.
    if (result.summary) {
        json.raw(result.summary->compact_json);
    } else {
        json.null();
    }
    optional_value(json, "path", result.path);
    json.end_object();
    return out;
}

std::string subscribe_result_json(const SubscribeResult& result) {
    std::string out;
    core::JsonWriter json(out);
    json.begin_object().field("running", result.running);
    optional_value(json, "device", result.device);
    json.end_object();
    return out;
}

std::string answer_json(const Answer& answer) {
    // An answer without content becomes the JSON null, so the page receives a parsable text in
    // either case.
    return answer ? *answer : std::string(null_json);
}

std::string bool_json(bool value) {
    return value ? "true" : "false";
}

}  // namespace tq::session
