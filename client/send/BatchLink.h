#pragma once

// The hand-over of a normal batch to the UDP batch link. The real link shows the batch
// window modally and writes the send records; tests record the batches.

#include "client/protocol/ui/FrmSmsUdp.h"

#include <QPointer>
#include <QWidget>

namespace tavo {

class IBatchLink {
public:
    virtual ~IBatchLink() = default;
    // True only when the service reported the batch sent.
    virtual bool SendUdp(const NormalBatch& batch) = 0;
};

// FrmSmsUdp over the given owner (null: the active window).
class FrmSmsUdpBatchLink final : public IBatchLink {
public:
    FrmSmsUdpBatchLink(QWidget* owner, FrmSmsUdp::Deps deps) : m_owner(owner), m_deps(std::move(deps)) {}
    bool SendUdp(const NormalBatch& batch) override;

private:
    QPointer<QWidget> m_owner;
    FrmSmsUdp::Deps m_deps;
};

}  // namespace tavo
