#pragma once

// The hand-over of a normal batch to the UDP batch link. The real link shows the batch
// window modally and writes the send records; tests record the batches.

#include "client/protocol/FrmSmsUdpEngine.h"

#include <QPointer>
#include <QWidget>

namespace tavo {

class IBatchLink {
public:
    virtual ~IBatchLink() = default;
    // True only when the service reported the batch sent.
    virtual bool SendUdp(const NormalBatch& batch) = 0;
};

// FrmSmsUdp over the given owner (null: the main window).
class FrmSmsUdpBatchLink final : public IBatchLink {
public:
    explicit FrmSmsUdpBatchLink(QWidget* owner = nullptr) : m_owner(owner) {}
    bool SendUdp(const NormalBatch& batch) override;

private:
    QPointer<QWidget> m_owner;
};

}  // namespace tavo
