/*
 * Checks a minisign signature with two Ed25519 verifications under the same key: one over the data
 * or its BLAKE2b-512 digest, the other over that first signature joined with the trusted comment.
 * `verify_minisign` brings both inputs to text lines, decodes them, and checks sizes and key ids
 * before any verification, so the fixed offsets it cuts at are always inside the strings. The
 * helpers report failure as an empty optional or false, which it turns into an error text.
 */
#include "app/minisign.hpp"

#include <openssl/evp.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

namespace tq::app {

using tq::core::err;

namespace {

/// Strict base64 with padding: nothing on any other character, a length that is not a multiple of four,
/// or padding anywhere but at the end.
std::optional<std::string> base64_decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    // At most two `=` are counted. In `A===` the third one is left to the character check below,
    // which refuses it.
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=')
        ++padding;
    for (std::size_t i = 0; i + padding < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (!(std::isalnum(c) || c == '+' || c == '/')) return std::nullopt;
    }
    // `EVP_DecodeBlock` writes three bytes for every four characters and counts padding as zero
    // bytes. `TWE=` therefore gives three bytes, and the resize below takes off one to leave the
    // two real ones.
    std::string out(text.size() / 4 * 3, '\0');
    if (text.empty()) return out;
    int n =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0 || static_cast<std::size_t>(n) != out.size()) return std::nullopt;
    out.resize(out.size() - padding);
    return out;
}

// A text that ends in a line break gives one more, empty line: `a\n` gives `a` and an empty
// string. Callers have to allow for that. One `\r` before the break is dropped.
std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at <= text.size()) {
        auto end = text.find('\n', at);
        std::string line(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    return out;
}

/// A file's text, given as the text itself or as its base64.
std::optional<std::string> file_text(std::string_view given) {
    // The prefix holds a blank and a colon, which base64 cannot, so it tells the two forms apart.
    // In the base64 form line breaks and blanks are removed first, since `base64_decode` refuses
    // them.
    if (given.starts_with("untrusted comment:")) return std::string(given);
    std::string compact;
    for (char c : given) {
        if (c != '\n' && c != '\r' && c != ' ') compact += c;
    }
    return base64_decode(compact);
}

// The digest argument stays null because Ed25519 takes the whole message in one call. Results are
// compared with 1, since OpenSSL may also report an error as a negative number, which would count
// as true. Both objects are freed on either outcome; freeing a null context does nothing.
bool ed25519_verify(const std::string& key, std::string_view message, const std::string& signature) {
    EVP_PKEY* pkey = EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key.data()), key.size());
    if (!pkey) return false;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    bool ok =
        ctx && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, pkey) == 1 &&
        EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                         reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(pkey);
    return ok;
}

std::optional<std::string> blake2b512(std::string_view data) {
    unsigned char digest[64];
    unsigned int size = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &size, EVP_blake2b512(), nullptr) != 1 || size != 64) {
        return std::nullopt;
    }
    return std::string(reinterpret_cast<char*>(digest), 64);
}

}  // namespace

tq::core::Result<void, std::string> verify_minisign(std::string_view data, std::string_view signature,
                                                    std::string_view public_key) {
    auto key_text = file_text(public_key);
    if (!key_text) return err(std::string("the public key is not readable"));
    auto key_lines = lines_of(*key_text);
    std::optional<std::string> key;
    // The first line that is neither empty nor a comment is taken as the key, and later lines are
    // not looked at.
    for (const auto& line : key_lines) {
        if (line.empty() || line.starts_with("untrusted comment:")) continue;
        key = base64_decode(line);
        break;
    }
    // 42 bytes are 2 of algorithm, 8 of key id and 32 of key.
    if (!key || key->size() != 42 || key->substr(0, 2) != "Ed")
        return err(std::string("the public key is not readable"));

    auto sig_text = file_text(signature);
    if (!sig_text) return err(std::string("the signature is not readable"));
    auto lines = lines_of(*sig_text);
    if (lines.size() < 4 || !lines[0].starts_with("untrusted comment:") ||
        !lines[2].starts_with("trusted comment: ")) {
        return err(std::string("the signature is not readable"));
    }
    auto sig = base64_decode(lines[1]);
    auto global = base64_decode(lines[3]);
    // 74 bytes are 2 of algorithm, 8 of key id and 64 of signature; the second signature is the
    // bare 64.
    if (!sig || sig->size() != 74 || !global || global->size() != 64) {
        return err(std::string("the signature is not readable"));
    }
    std::string algorithm = sig->substr(0, 2);
    // Comparing the ids only gives a clearer error for a wrong key; the proof is the verification
    // below.
    if (sig->substr(2, 8) != key->substr(2, 8))
        return err(std::string("the signature was made with another key"));
    std::string pk = key->substr(10, 32);
    std::string signed_part;
    if (algorithm == "ED") {
        auto digest = blake2b512(data);
        if (!digest) return err(std::string("the signature cannot be checked"));
        signed_part = *digest;
    } else if (algorithm == "Ed") {
        signed_part = std::string(data);
    } else {
        return err(std::string("the signature is not readable"));
    }
    std::string raw_sig = sig->substr(10, 64);
    if (!ed25519_verify(pk, signed_part, raw_sig)) return err(std::string("the signature does not match"));
    std::string trusted = lines[2].substr(std::string_view("trusted comment: ").size());
    // The message is the 64 raw signature bytes followed by the comment without its prefix. A
    // comment altered after signing, or taken from another signature, fails here even though the
    // data matched.
    if (!ed25519_verify(pk, raw_sig + trusted, *global)) {
        return err(std::string("the signature's trusted comment does not match"));
    }
    return {};
}

}  // namespace tq::app
