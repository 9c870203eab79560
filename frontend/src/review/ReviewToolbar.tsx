export { ReviewToolbar, type ReviewToolbarProps } from "./ReviewToolbarView";
