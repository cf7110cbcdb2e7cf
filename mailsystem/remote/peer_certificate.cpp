/*
 * Imports the server's certificates, has GnuTLS verify them against a trust list made for this one
 * call, then matches the host against the first certificate. A CA file that gives no certificate,
 * a malformed certificate, an untrusted chain and a wrong host all end in the same false, so the
 * caller cannot tell them apart.
 */
#include "peer_certificate.h"

#include <gnutls/x509.h>

#include <memory>

namespace simplemapi {

namespace {

struct TrustListDeleter {
    // The 1 also frees the CA certificates the list holds, not just the list.
    void operator()(gnutls_x509_trust_list_st* list) const { gnutls_x509_trust_list_deinit(list, 1); }
};
using TrustList = std::unique_ptr<gnutls_x509_trust_list_st, TrustListDeleter>;

class Certificates {
public:
    ~Certificates() {
        for (gnutls_x509_crt_t certificate : list_) gnutls_x509_crt_deinit(certificate);
    }
    bool add(const std::string& der) {
        gnutls_x509_crt_t certificate = nullptr;
        if (gnutls_x509_crt_init(&certificate) < 0) return false;
        // Stored before the import, so that the destructor also frees a certificate whose import
        // fails.
        list_.push_back(certificate);
        gnutls_datum_t datum{reinterpret_cast<unsigned char*>(const_cast<char*>(der.data())),
                             static_cast<unsigned>(der.size())};
        return gnutls_x509_crt_import(certificate, &datum, GNUTLS_X509_FMT_DER) >= 0;
    }
    std::vector<gnutls_x509_crt_t>& list() { return list_; }

private:
    std::vector<gnutls_x509_crt_t> list_;
};

TrustList trustFor(const std::optional<std::filesystem::path>& caFile) {
    gnutls_x509_trust_list_t made = nullptr;
    if (gnutls_x509_trust_list_init(&made, 0) < 0) return nullptr;
    TrustList list(made);
    int added = caFile ? gnutls_x509_trust_list_add_trust_file(made, caFile->c_str(), nullptr, GNUTLS_X509_FMT_PEM, 0, 0)
                       : gnutls_x509_trust_list_add_system_trust(made, 0, 0);
    // Both calls give the number of certificates added, or a negative error. Zero is a failure
    // too, as an empty list can vouch for nothing.
    return added > 0 ? std::move(list) : nullptr;
}

}  // namespace

bool isTrustedPeer(const std::vector<std::string>& chain, std::string_view host,
                   const std::optional<std::filesystem::path>& caFile) {
    if (chain.empty()) return false;
    TrustList trust = trustFor(caFile);
    if (!trust) return false;
    Certificates certificates;
    for (const std::string& der : chain)
        if (!certificates.add(der)) return false;
    unsigned status = 0;
    // The return value only tells whether the check could run; the verdict is in status, where any
    // bit set means the chain is refused.
    if (gnutls_x509_trust_list_verify_crt(trust.get(), certificates.list().data(),
                                          static_cast<unsigned>(certificates.list().size()), 0, &status,
                                          nullptr) < 0 ||
        status != 0)
        return false;
    // A string_view need not end in a null character, which the C call needs.
    std::string hostName(host);
    return gnutls_x509_crt_check_hostname(certificates.list().front(), hostName.c_str()) != 0;
}

}  // namespace simplemapi
