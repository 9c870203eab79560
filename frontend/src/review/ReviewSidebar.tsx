export { ReviewSidebar, type ReviewSidebarProps } from "./ReviewSidebarView";
