#include "media/LMAudioGraph.h"

#include <QDebug>

#include <cstring>

namespace {

// The input render call-back: asks the context for the slice; silence when it has none.
// Always reports success, so the device keeps running.
bool PushCurrentInputBufferIntoAudioUnit(LMAudioGraph *context, std::uint32_t bus, kv::AudioBufferList &buffers,
                                         std::uint32_t frames)
{
    if (!context || !context->streamReadSampleNumberFrames(bus, &buffers, frames)) {
        for (std::uint32_t i = 0; i < buffers.numberBuffers && i < kv::AudioBufferList::kMaxBuffers; ++i) {
            if (buffers.buffers[i].data)
                std::memset(buffers.buffers[i].data, 0, buffers.buffers[i].dataByteSize);
        }
    }
    return true;
}

} // namespace

std::shared_ptr<LMAudioGraph> LMAudioGraph::create()
{
    std::shared_ptr<LMAudioGraph> g(new LMAudioGraph);
    g->init();
    return g;
}

LMAudioGraph::LMAudioGraph() : graph(std::make_unique<kv::AudioProcessingGraph>())
{
    graph->setStreamName(QStringLiteral("Korvane Studio playback"));
}

LMAudioGraph::~LMAudioGraph()
{
    if (graph) {
        graph->stop();
        graph->uninitialize();
        graph->close();
    }
}

void LMAudioGraph::init()
{
    createNode();
    graph->open();
    configNode();
}

void LMAudioGraph::createNode() {}

void LMAudioGraph::configNode() {}

void LMAudioGraph::start()
{
    QString error;
    if (!graph->initialize(&error)) {
        qWarning("%s", "AUGraphInitialize (graph)");
        qInfo("audio graph: %s", qPrintable(error));
        return;
    }
    if (!graph->start(&error)) {
        qWarning("%s", "AUGraphStart(graph)");
        qInfo("audio graph: %s", qPrintable(error));
    }
}

void LMAudioGraph::stop()
{
    graph->stop();
    graph->uninitialize();
}

bool LMAudioGraph::isStart() const
{
    return graph->isRunning();
}

LMAudioGraph::AUNode LMAudioGraph::createAUNode(std::uint32_t componentType, std::uint32_t componentSubType)
{
    const AUNode node = graph->addNode(componentType, componentSubType);
    if (!node)
        qWarning("audio graph: no unit %08x/%08x", componentType, componentSubType);
    return node;
}

void LMAudioGraph::removeAUNode(AUNode node)
{
    graph->removeNode(node);
}

void LMAudioGraph::connectNodeToBus(AUNode node, AUNode toNode, std::uint32_t bus)
{
    if (!graph->connect(node, 0, toNode, bus))
        qWarning("audio graph: cannot connect node %d to node %d bus %u", node, toNode, bus);
}

void LMAudioGraph::connectNodeTo(AUNode node, AUNode toNode)
{
    connectNodeToBus(node, toNode, 0);
}

void LMAudioGraph::setConverterNode(AUNode node, kv::AudioUnitScope mode, int rate)
{
    kv::AudioUnit *unit = graph->unit(node);
    kv::AudioStreamFormat format;
    format.sampleRate = rate;
    format.channels = 2;
    if (!unit || !unit->setStreamFormat(mode, 0, format))
        qWarning("audio graph: cannot set the stream format of node %d", node);
}

bool LMAudioGraph::streamReadSampleNumberFrames(std::uint32_t, kv::AudioBufferList *, std::uint32_t)
{
    return false;
}

bool LMAudioGraph::streamWriteSampleNumberFrames(std::uint32_t, kv::AudioBufferList *, std::uint32_t)
{
    return false;
}

void LMAudioGraph::setInputCallbackForNode(AUNode node)
{
    setInputCallbackForNodeDelegate(node, this);
}

void LMAudioGraph::setInputCallbackForNodeDelegate(AUNode node, LMAudioGraph *delegate)
{
    kv::AudioUnit *unit = graph->unit(node);
    const bool ok = unit && unit->setRenderCallback(0, [delegate](std::uint32_t bus, kv::AudioBufferList &buffers,
                                                                   std::uint32_t frames) {
        return PushCurrentInputBufferIntoAudioUnit(delegate, bus, buffers, frames);
    });
    if (!ok)
        qWarning("audio graph: cannot set the input call-back of node %d", node);
}

kv::AudioUnit *LMAudioGraph::audioUnitForNode(AUNode node) const
{
    return graph->unit(node);
}
