import vastrel_common.gui

// The panel front of its models, for now the stand-in every model shares.
PanelAreaStandIn {
}
