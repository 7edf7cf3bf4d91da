#pragma once
// Builds a configured DICOM entity for a test. The entity starts with the AE title as its alias
// and every other field at its default (no host name, port 104); the setters change one field
// each and chain:
//
//     entities.AddEntity(Entity("CT1").Alias("ct").Host("ct-host"));
//     const DcmEntity sink = Entity("SINK").Local(peer.Port()).Syntax(EXS_JPEGProcess1);
//
// An EntityBuilder converts to a DcmEntity wherever one is expected; `auto` keeps the builder.

#include "Dicom/config/DcmEntities.h"

#include <string>
#include <utility>

namespace TestSupport {

class EntityBuilder {
public:
    explicit EntityBuilder(const std::string& aetitle)
    {
        entity_.alias = aetitle;
        entity_.aetitle = aetitle;
    }

    EntityBuilder& Alias(std::string alias)
    {
        entity_.alias = std::move(alias);
        return *this;
    }
    EntityBuilder& Host(std::string hostname)
    {
        entity_.hostname = std::move(hostname);
        return *this;
    }
    EntityBuilder& Port(int port)
    {
        entity_.port = port;
        return *this;
    }
    // On 127.0.0.1 at this port.
    EntityBuilder& Local(int port) { return Host("127.0.0.1").Port(port); }
    // The preferred transfer syntax (a DCMTK E_TransferSyntax number).
    EntityBuilder& Syntax(int preferredsyntax)
    {
        entity_.preferredsyntax = preferredsyntax;
        return *this;
    }
    EntityBuilder& Conversion(bool enable)
    {
        entity_.enableconversion = enable;
        return *this;
    }
    EntityBuilder& DeflatedNonImage(bool deflated)
    {
        entity_.deflatednonimage = deflated;
        return *this;
    }
    // Connects by TLS with this key and certificate; `authenticate` presents them.
    EntityBuilder& Tls(std::string keyFile, std::string certificateFile, bool authenticate = true)
    {
        entity_.secure = true;
        entity_.authenticate = authenticate;
        entity_.privatekeyfile = std::move(keyFile);
        entity_.certificatefile = std::move(certificateFile);
        return *this;
    }

    DcmEntity Build() const { return entity_; }
    operator DcmEntity() const { return entity_; }

private:
    DcmEntity entity_;
};

// The builder for an entity with this AE title.
inline EntityBuilder Entity(const std::string& aetitle)
{
    return EntityBuilder(aetitle);
}

} // namespace TestSupport
