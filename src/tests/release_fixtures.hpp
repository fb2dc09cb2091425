#pragma once
// What a release is made of, for the updater's tests: a minisign key pair of the test's own, writing the
// signature and public-key files the format defines, and small Debian packages built by dpkg-deb.

#include <openssl/evp.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>

#include "tq/shell/protocol.hpp"

namespace tq::test_support {

using tq::shell::base64_encode;

/// A minisign key pair made for the test, writing the signature and public-key files the format defines.
struct Signer {
    EVP_PKEY* key = nullptr;
    std::string key_id = "\x01\x02\x03\x04\x05\x06\x07\x08";
    Signer() {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(ctx);
        EVP_PKEY_keygen(ctx, &key);
        EVP_PKEY_CTX_free(ctx);
    }
    ~Signer() { EVP_PKEY_free(key); }
    std::string raw_sign(std::string_view data) const {
        std::string sig(64, '\0');
        std::size_t size = 64;
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &size,
                       reinterpret_cast<const unsigned char*>(data.data()), data.size());
        EVP_MD_CTX_free(ctx);
        return sig;
    }
    std::string public_key_file() const {
        std::string pk(32, '\0');
        std::size_t size = 32;
        EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(pk.data()), &size);
        return base64_encode("untrusted comment: minisign public key\n" + base64_encode("Ed" + key_id + pk) +
                             "\n");
    }
    /// The signature file (prehashed "ED" form, as current signing tools write it), base64-wrapped.
    std::string signature(std::string_view data) const {
        unsigned char digest[64];
        unsigned int n = 0;
        EVP_Digest(data.data(), data.size(), digest, &n, EVP_blake2b512(), nullptr);
        std::string sig = raw_sign(std::string_view(reinterpret_cast<char*>(digest), 64));
        std::string trusted = "timestamp:1700000000\tfile:tq-manager.tar.gz";
        std::string global = raw_sign(sig + trusted);
        std::string text = "untrusted comment: signature\n" + base64_encode("ED" + key_id + sig) +
                           "\ntrusted comment: " + trusted + "\n" + base64_encode(global) + "\n";
        return base64_encode(text);
    }
};

/// A Debian package of `name` and `version` with one small file, as dpkg-deb builds it (in `work`, once
/// per test program).
inline std::string make_package(const std::filesystem::path& work, const std::string& name,
                                const std::string& version) {
    static std::map<std::string, std::string> built;
    auto& bytes = built[name + " " + version];
    if (!bytes.empty()) return bytes;
    auto tree = work / ("package-" + name + "-" + version);
    std::filesystem::create_directories(tree / "DEBIAN");
    std::filesystem::create_directories(tree / "usr/share/doc" / name);
    std::ofstream(tree / "DEBIAN/control") << "Package: " << name << "\nVersion: " << version
                                           << "\nArchitecture: amd64\nMaintainer: Tests <tests@example.org>\n"
                                              "Description: a test package\n";
    std::ofstream(tree / "usr/share/doc" / name / "README") << "release " << version << "\n";
    auto deb = work / ("package-" + name + "-" + version + ".deb");
    std::string command = "/usr/bin/dpkg-deb -Zgzip --root-owner-group --build '" + tree.string() + "' '" +
                          deb.string() + "' >/dev/null";
    if (std::system(command.c_str()) != 0) return {};
    std::ifstream in(deb, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return bytes;
}

}  // namespace tq::test_support
