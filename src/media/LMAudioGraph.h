// A processing-graph wrapper: nodes, connections, converter formats and the input call-back.
#pragma once

#include "platform/audio/AudioProcessingGraph.h"

#include <cstdint>
#include <memory>

// Subclasses add their nodes in createNode() and set formats and call-backs in configNode();
// both run once, from init(), when the object is made through its create() factory.
// Nothing reaches the sound device before start(); stop() releases the device set-up again.
class LMAudioGraph {
public:
    using AUNode = std::int32_t;

    static std::shared_ptr<LMAudioGraph> create();
    virtual ~LMAudioGraph();
    LMAudioGraph(const LMAudioGraph &) = delete;
    LMAudioGraph &operator=(const LMAudioGraph &) = delete;

    // Initialises, then starts the graph; failures are logged and leave it stopped.
    virtual void start();
    // Stops, then uninitialises the graph.
    virtual void stop();
    bool isStart() const;

    AUNode createAUNode(std::uint32_t componentType, std::uint32_t componentSubType);
    void removeAUNode(AUNode node);
    void connectNodeToBus(AUNode node, AUNode toNode, std::uint32_t bus);
    void connectNodeTo(AUNode node, AUNode toNode);
    // Interleaved stereo 32-bit float at `rate` on element 0 of `mode` (scope).
    void setConverterNode(AUNode node, kv::AudioUnitScope mode, int rate);

    // The data of the input call-back; false (here) means silence.
    virtual bool streamReadSampleNumberFrames(std::uint32_t bus, kv::AudioBufferList *buffers,
                                              std::uint32_t numberFrames);
    virtual bool streamWriteSampleNumberFrames(std::uint32_t bus, kv::AudioBufferList *buffers,
                                               std::uint32_t numberFrames);

    // Input 0 of `node` pulls from `delegate` (this graph by default); the delegate is not owned.
    void setInputCallbackForNode(AUNode node);
    void setInputCallbackForNodeDelegate(AUNode node, LMAudioGraph *delegate);
    kv::AudioUnit *audioUnitForNode(AUNode node) const;

protected:
    LMAudioGraph();
    // The life cycle run by the factories: createNode(), open the graph, configNode().
    void init();
    virtual void createNode();
    virtual void configNode();

    std::unique_ptr<kv::AudioProcessingGraph> graph;
};
