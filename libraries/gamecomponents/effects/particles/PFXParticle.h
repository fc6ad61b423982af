#pragma once

#include <cstdint>

// One live particle, stored by value in its chunk's array. Only 32-bit
// fields, so a chunk's array can be handed to batch calls with a stride of
// one record.
struct PFXParticle
{
    int32_t physicsIndex = -1;     // in the chunk's physics particle set, -1 none
    float position[3] = {0, 0, 0}; // metres, relative to the chunk origin
    float velocity[3] = {0, 0, 0}; // m/s
    float force[3] = {0, 0, 0};    // from particle interaction, cleared after each step
    float colour[4] = {1, 1, 1, 1};
    float colourRate[4] = {0, 0, 0, 0};
    float size = 1;   // drawn size, also the interaction radius
    float radius = 1; // clearance kept above the ground
    float sizeRate = 0;
    float lifetime = 10;
    float age = 0;
    float mass = 1;
    float inverseMass = 1;
    float massRate = 0;
    float spin = 0; // radians per second
    float rotation = 0;
    float drag = 0;
    float spring = 0;
    float damping = 0;
    float physicsDelay = 0; // share of the lifetime before interaction starts
    float lastStep = 0;

    void SetMass(float m)
    {
        mass = m < 0.000001f ? 0.000001f : m;
        inverseMass = 1.0f / mass;
    }
};
