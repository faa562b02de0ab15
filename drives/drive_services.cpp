// placeholder until the drive services land
