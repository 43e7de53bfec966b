#pragma once

// The hand-over of a custom batch to the UDP batch link. The real link shows the batch window
// modally and writes the send records; tests record the batches.

#include "client/protocol/ui/FrmSmsUdp.h"

#include <QPointer>
#include <QWidget>

namespace tavo {

class ICstBatchLink {
public:
    virtual ~ICstBatchLink() = default;
    // True only when the service reported the batch sent.
    virtual bool SendCstUdp(const CstBatch& batch) = 0;
};

// FrmSmsUdp over the given owner (null: the active window).
class FrmSmsUdpCstBatchLink final : public ICstBatchLink {
public:
    FrmSmsUdpCstBatchLink(QWidget* owner, FrmSmsUdp::Deps deps) : m_owner(owner), m_deps(std::move(deps)) {}
    bool SendCstUdp(const CstBatch& batch) override { return FrmSmsUdp::SendCstUdp(batch, m_owner.data(), m_deps); }

private:
    QPointer<QWidget> m_owner;
    FrmSmsUdp::Deps m_deps;
};

}  // namespace tavo
