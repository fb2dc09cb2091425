// Decoder speed on the shapes of traffic that matter: a typical mixed stream, a datagram packed with small
// commands, a 2 MiB body in about 1750 fragments, the hostile 16384 one-byte fragments against the same body
// in 16 fragments, and the checksum alone over the typical stream as the baseline. Every case is checked
// against the messages it was built from before it is timed, and its message count on every run.
// Two hostile floods follow: 2 MiB bodies whose containers announce as many elements as the value budget
// allows and hold none, and fragments that each announce a 2 MiB message and carry one byte. Their MB/s
// of wire bytes should stay within 10x of the typical stream's.
//
// Each case reports bytes/s (bytes_per_second) and datagrams/s (items_per_second).

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "tq/photon/decoder.hpp"
#include "tq/photon/testing/encoder.hpp"

namespace {

using namespace tq::photon;
using namespace tq::photon::testing;
using V = PhotonValue;

constexpr std::string_view server_to_client = "192.0.2.7:5056>10.0.0.2:51000";

struct Stream {
    std::vector<Bytes> datagrams;
    std::vector<PhotonMessage> expected;  // in delivery order
    std::size_t bytes = 0;
};

// Builds datagrams from messages: each message is one reliable command, or fragments when it is big.
class StreamBuilder {
  public:
    explicit StreamBuilder(Stream& stream) : stream_(stream) {}

    void add_message(PhotonMessage message, std::size_t fragment_size = 1200) {
        Bytes body = encode_body(message);
        if (body.size() > fragment_size) {
            flush();
            for (Bytes& piece : fragment_commands(0, sequence_, body, fragment_size)) {
                pending_.push_back(std::move(piece));
                ++sequence_;
                flush();
            }
        } else {
            if (pending_bytes_ + body.size() + 12 > 1200) flush();
            pending_bytes_ += body.size() + 12;
            pending_.push_back(reliable_command(0, sequence_++, body));
        }
        stream_.expected.push_back(std::move(message));
    }

    // Puts the given commands into datagrams of at most `per_datagram` commands each.
    void add_commands(std::vector<Bytes> commands, std::size_t per_datagram) {
        flush();
        for (Bytes& c : commands) {
            pending_.push_back(std::move(c));
            if (pending_.size() == per_datagram) flush();
        }
        flush();
    }

    void flush() {
        if (pending_.empty()) return;
        stream_.datagrams.push_back(datagram(pending_));
        stream_.bytes += stream_.datagrams.back().size();
        pending_.clear();
        pending_bytes_ = 0;
    }

    std::uint32_t next_sequence() const { return sequence_; }

  private:
    Stream& stream_;
    std::vector<Bytes> pending_;
    std::size_t pending_bytes_ = 0;
    std::uint32_t sequence_ = 1;
};

// A game-like event: a few numbers, a name, now and then a list of numbers or a small map.
PhotonMessage typical_message(std::mt19937_64& random) {
    std::vector<Parameter> params;
    params.push_back({0, V::make_long(static_cast<std::int64_t>(random() % 100000))});
    params.push_back({1, V::make_int(static_cast<std::int32_t>(random() % 2000) - 1000)});
    params.push_back({2, V::make_float(static_cast<float>(random() % 10000) / 7.0f)});
    if (random() % 2) params.push_back({3, V::make_string("Player" + std::to_string(random() % 500))});
    if (random() % 3 == 0) {
        std::vector<V> list;
        for (int i = 0; i < 8; ++i)
            list.push_back(V::make_short(static_cast<std::int16_t>(random() % 3000)));
        params.push_back({4, V::make_array(std::move(list))});
    }
    if (random() % 5 == 0) {
        params.push_back(
            {5, V::make_map({{V::make_string("tier"), V::make_byte(static_cast<std::uint8_t>(random()))},
                             {V::make_string("guild"), V::make_string("Tolvane Traders")}})});
    }
    if (random() % 4 == 0) params.push_back({6, V::make_bool(true)});
    params.push_back({252, V::make_short(static_cast<std::int16_t>(random() % 400))});
    return make_message(MessageKind::Event, 1, std::move(params));
}

V random_typical_value(std::mt19937_64& random) {
    switch (random() % 5) {
        case 0:
            return V::make_int(static_cast<std::int32_t>(random() % 100000));
        case 1:
            return V::make_short(static_cast<std::int16_t>(random() % 1000));
        case 2:
            return V::make_float(static_cast<float>(random() % 1000) / 3.0f);
        case 3:
            return V::make_string("item" + std::to_string(random() % 100));
        default:
            return V::make_long(static_cast<std::int64_t>(random()));
    }
}

// An event whose body is exactly `size` bytes: an array of typical small values, then a padding text.
PhotonMessage mixed_body_of_size(std::size_t size, std::mt19937_64& random) {
    std::vector<V> values;
    std::size_t encoded = 0;
    while (encoded + 64 < size) {
        values.push_back(random_typical_value(random));
        Writer w;
        write_value(w, values.back());
        encoded += w.bytes.size();
    }
    PhotonMessage message = make_message(MessageKind::Event, 2, {{0, V::make_array(values)}});
    std::size_t base = encode_body(message).size();
    // The padding parameter costs key, type code, the count and the text.
    for (std::size_t count_bytes = 1; count_bytes <= 3; ++count_bytes) {
        if (base + 2 + count_bytes > size) break;
        std::size_t text = size - base - 2 - count_bytes;
        message.parameters.set(1, V::make_string(std::string(text, 'p')));
        if (encode_body(message).size() == size) return message;
    }
    return message;
}

Stream typical_stream() {
    Stream stream;
    StreamBuilder builder(stream);
    std::mt19937_64 random(7);
    for (int i = 0; i < 4000; ++i) {
        if (i % 50 == 49) {
            builder.add_message(mixed_body_of_size(3000 + random() % 3000, random));  // some fragments
        } else {
            builder.add_message(typical_message(random));
        }
    }
    builder.flush();
    return stream;
}

Stream packed_datagrams() {
    // 64 datagrams of 255 small commands each (one datagram of 255 commands, 64 times with new sequences).
    Stream stream;
    StreamBuilder builder(stream);
    std::mt19937_64 random(11);
    for (int d = 0; d < 64; ++d) {
        std::vector<Bytes> commands;
        for (int c = 0; c < 255; ++c) {
            PhotonMessage m = make_message(MessageKind::Event, 3,
                                           {{0, V::make_int(static_cast<std::int32_t>(random() % 1000))},
                                            {252, V::make_short(static_cast<std::int16_t>(c))}});
            std::uint32_t sequence = static_cast<std::uint32_t>(d * 255 + c + 1);
            commands.push_back(reliable_command(0, sequence, encode_body(m)));
            stream.expected.push_back(std::move(m));
        }
        builder.add_commands(std::move(commands), 255);
    }
    return stream;
}

Stream one_fragmented_body(std::size_t size, std::size_t fragment_size, std::size_t per_datagram,
                           bool shuffled) {
    Stream stream;
    StreamBuilder builder(stream);
    std::mt19937_64 random(13);
    PhotonMessage message = mixed_body_of_size(size, random);
    Bytes body = encode_body(message);
    std::vector<Bytes> commands = fragment_commands(0, 1, body, fragment_size);
    if (shuffled) {
        // A fixed permutation: the pieces arrive scattered over the body.
        std::vector<Bytes> scattered(commands.size());
        for (std::size_t k = 0; k < commands.size(); ++k)
            scattered[k] = std::move(commands[(k * 7919) % commands.size()]);
        commands = std::move(scattered);
    }
    builder.add_commands(std::move(commands), per_datagram);
    stream.expected.push_back(std::move(message));
    return stream;
}

void report_throughput(benchmark::State& state, const Stream& stream) {
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(stream.bytes));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(stream.datagrams.size()));
}

std::size_t feed_all(const Stream& stream, std::vector<PhotonMessage>* out) {
    PhotonDecoder decoder;
    std::size_t delivered = 0;
    std::uint64_t at = 1000;
    for (const Bytes& d : stream.datagrams) {
        decoder.feed_datagram(PacketView{server_to_client, d, at++}, [&](PhotonMessage&& m) {
            ++delivered;
            if (out) out->push_back(std::move(m));
            benchmark::DoNotOptimize(m);
        });
    }
    return delivered;
}

void run_decode(benchmark::State& state, const Stream& stream) {
    std::vector<PhotonMessage> reference;
    feed_all(stream, &reference);
    if (reference != stream.expected) {
        state.SkipWithError("decoded messages differ from the messages the stream was built from");
        return;
    }
    for (auto _ : state) {
        if (feed_all(stream, nullptr) != stream.expected.size()) {
            state.SkipWithError("wrong number of messages");
            break;
        }
    }
    report_throughput(state, stream);
    state.counters["datagrams"] = static_cast<double>(stream.datagrams.size());
}

// Counts what a flood did: no message may come out, and every hostile body or fragment must be turned
// away or held within bounds, never crash or run the decoder out of memory.
struct FloodOutcome {
    std::uint64_t messages = 0;
    std::uint64_t errors = 0;
};

FloodOutcome feed_flood(const Stream& stream) {
    PhotonDecoder decoder;
    std::uint64_t at = 1000;
    for (const Bytes& d : stream.datagrams)
        decoder.feed_datagram(PacketView{server_to_client, d, at++}, [](PhotonMessage&&) {});
    return {decoder.counters().messages, decoder.counters().errors};
}

void run_flood(benchmark::State& state, const Stream& stream, std::uint64_t errors) {
    for (auto _ : state) {
        FloodOutcome outcome = feed_flood(stream);
        if (outcome.messages != 0 || outcome.errors != errors) {
            state.SkipWithError("the flood did not end as built");
            break;
        }
    }
    report_throughput(state, stream);
    state.counters["datagrams"] = static_cast<double>(stream.datagrams.size());
}

// A body of exactly `size` bytes: an event whose one parameter starts with `head` (a type code, and what
// follows it up to the count) and announces `count` elements; the rest is 0xFF bytes, which no element
// can be read from (no type has code 255, and five 0xFF bytes are a compressed integer too large).
Bytes announcing_body(std::size_t size, std::initializer_list<std::uint8_t> head, std::uint32_t count) {
    Writer w;
    w.u8(0xF3).u8(4).u8(1);  // event, code 1
    w.u8(1).u8(0);           // one parameter, key 0
    for (std::uint8_t b : head)
        w.u8(b);
    w.count(count);
    w.bytes.resize(size, 0xFF);
    return w.bytes;
}

Stream declared_count_flood() {
    // Each body announces as many elements as its value budget allows after its own value: a dictionary
    // whose entries bring their own type codes, an object array and a typed array of texts.
    constexpr std::size_t size = 2097152;
    const auto most = static_cast<std::uint32_t>(2 * (size - 2) + 1024 - 1);
    Stream stream;
    StreamBuilder builder(stream);
    std::uint32_t sequence = 1;
    for (int round = 0; round < 2; ++round) {
        for (const Bytes& body : {announcing_body(size, {20, 0, 0}, most),
                                  announcing_body(size, {23}, static_cast<std::uint32_t>(size - 16)),
                                  announcing_body(size, {71}, static_cast<std::uint32_t>(size - 16))}) {
            builder.add_commands(fragment_commands(0, sequence, body, 1199), 1);
            sequence += static_cast<std::uint32_t>((body.size() + 1198) / 1199);
        }
    }
    return stream;
}

Stream big_declared_fragment_flood() {
    // 20000 one-byte fragments, each of a new message that announces 2 MiB; 36 of them to a datagram.
    std::vector<Bytes> commands;
    const std::uint8_t one[] = {0x5A};
    for (std::uint32_t i = 0; i < 20000; ++i)
        commands.push_back(fragment_command(0, i + 1, FragmentHeader{i + 1, 2, 0, 2097152, 0}, one));
    Stream stream;
    StreamBuilder builder(stream);
    builder.add_commands(std::move(commands), 36);
    return stream;
}

const Stream& typical() {
    static const Stream s = typical_stream();
    return s;
}

void BM_TypicalStream_Decode(benchmark::State& state) {
    run_decode(state, typical());
}

void BM_TypicalStream_CrcOnly(benchmark::State& state) {
    const Stream& stream = typical();
    // Reference: the checksum of every datagram, computed the long way round, bit by bit.
    std::uint64_t reference = 0;
    for (const Bytes& d : stream.datagrams) {
        std::uint32_t reg = 0xFFFFFFFFu;
        for (std::uint8_t b : d) {
            reg ^= b;
            for (int k = 0; k < 8; ++k)
                reg = (reg & 1u) ? (reg >> 1) ^ 0xEDB88320u : reg >> 1;
        }
        reference += reg;
    }
    for (auto _ : state) {
        std::uint64_t sum = 0;
        for (const Bytes& d : stream.datagrams)
            sum += crc_register(d);
        if (sum != reference) {
            state.SkipWithError("checksum differs from the bitwise reference");
            break;
        }
        benchmark::DoNotOptimize(sum);
    }
    report_throughput(state, stream);
}

void BM_Packed255Commands(benchmark::State& state) {
    static const Stream s = packed_datagrams();
    run_decode(state, s);
}

void BM_Body2MiB_1750Fragments(benchmark::State& state) {
    static const Stream s = one_fragmented_body(2097152, 1199, 1, false);
    run_decode(state, s);
}

void BM_Body16KiB_16Fragments(benchmark::State& state) {
    static const Stream s = one_fragmented_body(16384, 1024, 1, false);
    run_decode(state, s);
}

void BM_Body16KiB_16384OneByteFragments(benchmark::State& state) {
    // Packed 36 fragments (33 bytes each) to a datagram, in scattered order.
    static const Stream s = one_fragmented_body(16384, 1, 36, true);
    run_decode(state, s);
}

void BM_Flood_DeclaredCountBodies(benchmark::State& state) {
    static const Stream s = declared_count_flood();
    run_flood(state, s, 6);  // one decode error per body
}

void BM_Flood_BigDeclaredFragments(benchmark::State& state) {
    static const Stream s = big_declared_fragment_flood();
    run_flood(state, s, 0);  // every fragment is held until evicted
}

BENCHMARK(BM_TypicalStream_CrcOnly);
BENCHMARK(BM_TypicalStream_Decode);
BENCHMARK(BM_Packed255Commands);
BENCHMARK(BM_Body2MiB_1750Fragments)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Body16KiB_16Fragments);
BENCHMARK(BM_Body16KiB_16384OneByteFragments);
BENCHMARK(BM_Flood_DeclaredCountBodies)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Flood_BigDeclaredFragments)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
